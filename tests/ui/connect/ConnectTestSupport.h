#pragma once

// What the Connect card tests share: a temporary home folder the registrar
// and the tools' files live in, and registrar work held until the test runs it.
#include "support/HeldWork.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <deque>
#include <functional>

namespace tavrik::test {

// HOME points at a new temporary folder for the fixture's life.
class TemporaryHome {
public:
    TemporaryHome()
        : m_old(qgetenv("HOME"))
    {
        EXPECT_TRUE(m_dir.isValid());
        qputenv("HOME", QFile::encodeName(m_dir.path()));
    }
    ~TemporaryHome() { qputenv("HOME", m_old); }

    QString path() const { return m_dir.path(); }
    QString filePath(const QString& relative) const { return m_dir.filePath(relative); }

    // A file under the home folder, its folders made.
    void write(const QString& relative, const QByteArray& bytes) const
    {
        const QString file = filePath(relative);
        QDir().mkpath(QFileInfo(file).path());
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
    }

private:
    QTemporaryDir m_dir;
    QByteArray m_old;
};

} // namespace tavrik::test
