#pragma once

// A temporary home with a plugins folder set, an approvals file, and real
// plugin folders written into it.
#include "agents/Plugins.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tavrik {

inline void writeFile(const QString& path, const QByteArray& bytes, bool executable = false)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
    file.close();
    QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner;
    if (executable)
        permissions |= QFile::ExeOwner;
    file.setPermissions(permissions);
}

inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline QByteArray manifest(const QByteArray& lines = {})
{
    return "---\nname: Tool\nrun: main.sh\n" + lines + "---\n";
}

class PluginFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The trash and the programs' HOME stay inside the test's folder.
        qputenv("HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("home"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("home/.local/share"))));
        QDir().mkpath(m_dir.filePath(QStringLiteral("home/.local/share")));
        Plugins::setFolder(pluginsFolder());
    }
    void TearDown() override { Plugins::setFolder(std::nullopt); }

    QString pluginsFolder() const { return m_dir.filePath(QStringLiteral("plugins")); }
    QString trashed(const QString& name) const { return m_dir.filePath(QStringLiteral("home/.local/share/Trash/files/") + name); }

    // A folder with plugin.md and an executable main.sh holding `script`.
    QString makeFolder(const QString& parent, const QString& slug, const QByteArray& script, const QByteArray& manifestLines = {})
    {
        const QString folder = parent + u'/' + slug;
        writeFile(folder + QStringLiteral("/plugin.md"), manifest(manifestLines));
        writeFile(folder + QStringLiteral("/main.sh"), script, true);
        return folder;
    }
    Plugin makePlugin(const QString& slug, const QByteArray& script, const QByteArray& manifestLines = {})
    {
        return Plugins::load(makeFolder(pluginsFolder(), slug, script, manifestLines));
    }
    Plugin makeApproved(const QString& slug, const QByteArray& script, const QByteArray& manifestLines = {})
    {
        Plugin plugin = makePlugin(slug, script, manifestLines);
        Plugins::approve(plugin, m_approvals);
        return plugin;
    }

    QTemporaryDir m_dir;
    PluginApprovals m_approvals{m_dir.filePath(QStringLiteral("Tavrik.ini"))};
};

} // namespace tavrik
