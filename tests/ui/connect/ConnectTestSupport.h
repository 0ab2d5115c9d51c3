#pragma once

// What the Connect card tests share: a temporary home folder the registrar
// and the tools' files live in, and registrar work held until the test runs it.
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

// A runner that keeps the work it is given until run() runs it, with what it
// sends back to the main thread (and any work that queues in turn).
class HeldWork {
public:
    std::function<void(std::function<void()>)> runner()
    {
        return [this](std::function<void()> job) { m_jobs.push_back(std::move(job)); };
    }
    std::size_t size() const { return m_jobs.size(); }

    void run()
    {
        while (!m_jobs.empty()) {
            auto job = std::move(m_jobs.front());
            m_jobs.pop_front();
            job();
            QCoreApplication::processEvents();
        }
        QCoreApplication::processEvents();
    }

private:
    std::deque<std::function<void()>> m_jobs;
};

} // namespace tavrik::test
