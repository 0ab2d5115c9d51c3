#include "storage/StorageLock.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>

#include <csignal>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tavrik;

namespace {

int openDescriptorCount()
{
    int count = 0;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (::readdir(dir))
            ++count;
        ::closedir(dir);
    }
    return count;
}

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class StorageLockTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_temp.isValid()); }
    QString lockPath() const { return m_temp.filePath(QStringLiteral("tavrik.lock")); }

    QTemporaryDir m_temp;
};

} // namespace

TEST_F(StorageLockTest, AnotherProcessIsRefusedAtOnceAndKeepsNoDescriptor)
{
    const auto held = StorageLock::acquire(lockPath());

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Exit codes: 0 busy with no descriptor left, 1 wrong failure, 2 descriptor
        // leaked, 3 the lock was granted.
        const int before = openDescriptorCount();
        try {
            StorageLock::acquire(lockPath());
            ::_exit(3);
        } catch (const StorageLock::Failure& failure) {
            if (!(failure == StorageLock::Failure::busy()))
                ::_exit(1);
        }
        ::_exit(openDescriptorCount() == before ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(StorageLockTest, ALockLeftByAKilledProcessDoesNotBlock)
{
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        try {
            [[maybe_unused]] auto* leaked = StorageLock::acquire(lockPath()).release();
            [[maybe_unused]] const ssize_t n = ::write(ready[1], "x", 1);
        } catch (...) {
            ::_exit(1);
        }
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char signal = 0;
    ASSERT_EQ(::read(ready[0], &signal, 1), 1);
    ::close(ready[0]);

    EXPECT_THROW(StorageLock::acquire(lockPath()), StorageLock::Failure);
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);

    const auto lock = StorageLock::acquire(lockPath());
    EXPECT_EQ(contentOf(lockPath()), QByteArray::number(qint64(::getpid())) + '\n');
}

TEST_F(StorageLockTest, WritesThePidAtTheStartWithoutTruncating)
{
    // A longer id left by an earlier holder keeps its tail after our line feed.
    const QByteArray earlier = "123456789012345678\n";
    {
        QFile file(lockPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(earlier);
    }
    const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';

    const auto lock = StorageLock::acquire(lockPath());
    EXPECT_EQ(contentOf(lockPath()), pid + earlier.mid(pid.size()));
}

TEST_F(StorageLockTest, NewLockFileIsOwnerOnly)
{
    const mode_t oldMask = ::umask(022);
    const auto lock = StorageLock::acquire(lockPath());
    ::umask(oldMask);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(lockPath()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, mode_t(0600));
    EXPECT_EQ(lock->path(), lockPath());
    EXPECT_GE(lock->descriptor(), 0);
}

TEST_F(StorageLockTest, UnopenableLockFileFailsWithTheErrnoOfOpen)
{
    QFile plainFile(m_temp.filePath(QStringLiteral("file")));
    ASSERT_TRUE(plainFile.open(QIODevice::WriteOnly));
    plainFile.close();
    ASSERT_TRUE(QDir(m_temp.path()).mkdir(QStringLiteral("folder")));

    const struct {
        const char* name;
        QString path;
        int error;
    } cases[] = {
        {"missing parent", m_temp.filePath(QStringLiteral("missing/tavrik.lock")), ENOENT},
        {"parent is a file", m_temp.filePath(QStringLiteral("file/tavrik.lock")), ENOTDIR},
        {"lock path is a folder", m_temp.filePath(QStringLiteral("folder")), EISDIR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = openDescriptorCount();
        try {
            StorageLock::acquire(c.path);
            ADD_FAILURE() << "expected cannotOpen";
        } catch (const StorageLock::Failure& failure) {
            EXPECT_EQ(failure, StorageLock::Failure::cannotOpen(c.error));
        }
        EXPECT_EQ(openDescriptorCount(), before);
    }
}

TEST_F(StorageLockTest, ReadOnlyParentFailsWithCannotOpen)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root ignores folder permissions";
    const QString folder = m_temp.filePath(QStringLiteral("readonly"));
    ASSERT_TRUE(QDir().mkdir(folder));
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0500), 0);
    try {
        StorageLock::acquire(folder + QStringLiteral("/tavrik.lock"));
        ADD_FAILURE() << "expected cannotOpen";
    } catch (const StorageLock::Failure& failure) {
        EXPECT_EQ(failure, StorageLock::Failure::cannotOpen(EACCES));
    }
    ::chmod(QFile::encodeName(folder).constData(), 0700);
}

TEST_F(StorageLockTest, RepeatedPreparationKeepsItsOwnLock)
{
    std::unique_ptr<StorageLock> held;
    StorageLock::keepOrAcquire(held, lockPath());
    StorageLock* first = held.get();
    ASSERT_NE(first, nullptr);

    // A plain second acquire in the same process contends with itself...
    try {
        StorageLock::acquire(lockPath());
        ADD_FAILURE() << "a second open file must not get the lock";
    } catch (const StorageLock::Failure& failure) {
        EXPECT_EQ(failure, StorageLock::Failure::busy());
    }
    // ...which a repeated preparation avoids by keeping the lock it holds.
    ASSERT_NO_THROW(StorageLock::keepOrAcquire(held, m_temp.path() + QStringLiteral("/./tavrik.lock")));
    EXPECT_EQ(held.get(), first);

    // Moving to another folder takes the new lock before letting the old one go.
    const QString other = m_temp.filePath(QStringLiteral("other.lock"));
    StorageLock::keepOrAcquire(held, other);
    EXPECT_EQ(held->path(), other);
    EXPECT_NO_THROW(StorageLock::acquire(lockPath()));
}
