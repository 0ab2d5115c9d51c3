#include "storage/StoragePaths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <system_error>

#include <sys/stat.h>

using namespace tavrik;

namespace {

mode_t modeOf(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 07777;
}

// Sets or clears one environment variable for the life of a test.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<QByteArray> value)
        : m_name(name)
    {
        if (qEnvironmentVariableIsSet(name))
            m_old = qgetenv(name);
        value ? qputenv(name, *value) : qunsetenv(name);
    }
    ~ScopedEnv() { m_old ? qputenv(m_name, *m_old) : qunsetenv(m_name); }

private:
    const char* m_name;
    std::optional<QByteArray> m_old;
};

} // namespace

TEST(StoragePaths, FolderNameKeepsOtherBuildsApart)
{
    const struct {
        QString bundleIdentifier;
        QString expected;
    } cases[] = {
        {QStringLiteral("com.tavrik.Tavrik"), QStringLiteral("Tavrik")},
        {QString(), QStringLiteral("Tavrik")},
        {QStringLiteral("com.tavrik.Tavrik.dev"), QStringLiteral("Tavrik (com.tavrik.Tavrik.dev)")},
        {QStringLiteral("org.example.Other"), QStringLiteral("Tavrik (org.example.Other)")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bundleIdentifier.toStdString());
        EXPECT_EQ(StoragePaths::folderName(c.bundleIdentifier), c.expected);
    }
    EXPECT_EQ(StoragePaths::folderName(), QStringLiteral("Tavrik"));
}

TEST(StoragePaths, DefaultRootIsTheOverrideOrTheUserDataFolder)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const ScopedEnv data("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("share"))));
    {
        const ScopedEnv unset(StoragePaths::kDataDirVariable, std::nullopt);
        EXPECT_EQ(StoragePaths::defaultRoot(), home.filePath(QStringLiteral("share/Tavrik")));
    }
    {
        const ScopedEnv set(StoragePaths::kDataDirVariable, QFile::encodeName(home.filePath(QStringLiteral("x/../memory/"))));
        EXPECT_EQ(StoragePaths::defaultRoot(), home.filePath(QStringLiteral("memory")));
    }
    {
        const ScopedEnv empty(StoragePaths::kDataDirVariable, QByteArray());
        EXPECT_EQ(StoragePaths::defaultRoot(), home.filePath(QStringLiteral("share/Tavrik")));
    }
}

TEST(StoragePaths, NamesInsideTheDataFolder)
{
    const StoragePaths paths(QStringLiteral("/data/Tavrik"));
    const struct {
        QString actual;
        const char* expected;
    } cases[] = {
        {paths.database(), "/data/Tavrik/tavrik.sqlite"},
        {paths.plaintextDatabase(), "/data/Tavrik/plaintext-tavrik.sqlite"},
        {paths.lockFile(), "/data/Tavrik/tavrik.lock"},
        {paths.segments(), "/data/Tavrik/segments"},
        {paths.meetings(), "/data/Tavrik/meetings"},
        {paths.restorePending(), "/data/Tavrik/restore-pending"},
        {paths.apiConfig(), "/data/Tavrik/api.json"},
        {paths.models(), "/data/Tavrik/models"},
        {paths.plugins(), "/data/Tavrik/plugins"},
        {paths.segmentFile(42), "/data/Tavrik/segments/42.mov"},
        {paths.meetingAudioFile(7), "/data/Tavrik/meetings/7.m4a"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.actual, QString::fromUtf8(c.expected));
    EXPECT_EQ(paths, StoragePaths(QStringLiteral("/data/Tavrik")));
    EXPECT_FALSE(paths == StoragePaths(QStringLiteral("/data/Other")));
}

TEST(StoragePaths, CreateDirectoriesMakesOwnerOnlyFoldersAndIsIdempotent)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const StoragePaths paths(temp.filePath(QStringLiteral("fresh/account/Tavrik")));

    // A permissive umask, so only an explicit mode can make the folders owner-only.
    const mode_t oldMask = ::umask(022);
    StoragePaths::createDirectories(paths.root());
    ::umask(oldMask);
    QFile marker(paths.segments() + QStringLiteral("/1.mov.enc"));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();
    StoragePaths::createDirectories(paths.root());

    for (const QString& folder :
         {temp.filePath(QStringLiteral("fresh")), paths.root(), paths.segments(), paths.meetings(), paths.recordings()}) {
        SCOPED_TRACE(folder.toStdString());
        EXPECT_TRUE(QFileInfo(folder).isDir());
        EXPECT_EQ(modeOf(folder), mode_t(0700));
    }
    EXPECT_TRUE(marker.exists()) << "a second run must not disturb what is there";
}

TEST(StoragePaths, CreateDirectoriesTightensAnExistingFolder)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString root = temp.filePath(QStringLiteral("Tavrik"));
    ASSERT_EQ(::mkdir(QFile::encodeName(root).constData(), 0700), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(root).constData(), 0755), 0);

    StoragePaths::createDirectories(root);
    EXPECT_EQ(modeOf(root), mode_t(0700));
}

TEST(StoragePaths, CreateDirectoriesStopsAtTheFirstFailureAndKeepsWhatItMade)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const StoragePaths paths(temp.filePath(QStringLiteral("Tavrik")));
    ASSERT_TRUE(QDir().mkpath(paths.root()));
    QFile blocker(paths.segments());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    try {
        StoragePaths::createDirectories(paths.root());
        FAIL() << "a file named like a folder must stop the call";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code().value(), ENOTDIR);
    }
    EXPECT_TRUE(QFileInfo(paths.root()).isDir());
    EXPECT_FALSE(QFileInfo::exists(paths.meetings()));
}
