#include "storage/StorageRecovery.h"

#include "database/Database.h"
#include "platform/secrets/SecretStoreMemory.h"
#include "storage/StoragePaths.h"
#include "storage/StorageTestSupport.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tavrik;
using namespace tavrik::test;

TEST(StorageRecoveryDateStamp, IsLocalIsoWithoutColonsOrFractions)
{
    const QDateTime moment(QDate(2025, 3, 7), QTime(13, 5, 9, 987), Qt::UTC);
    const struct {
        QTimeZone zone;
        const char* expected;
    } cases[] = {
        {QTimeZone(3600), "2025-03-07T140509+0100"},
        {QTimeZone(-5 * 3600), "2025-03-07T080509-0500"},
        {QTimeZone(5 * 3600 + 1800), "2025-03-07T183509+0530"},
        {QTimeZone::utc(), "2025-03-07T130509Z"},
        {QTimeZone("Europe/Istanbul"), "2025-03-07T160509+0300"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(StorageRecovery::dateStamp(moment, c.zone), QString::fromLatin1(c.expected));
    }
}

class StorageRecoveryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        StoragePaths::createDirectories(m_paths.root());
    }

    QTemporaryDir m_dir;
    StoragePaths m_paths{m_dir.filePath(QStringLiteral("data"))};
    const QDateTime m_now{QDate(2025, 3, 7), QTime(13, 5, 9), Qt::UTC};
    const QTimeZone m_zone{3600};
};

TEST_F(StorageRecoveryTest, MovingAsideTakesTheStoreAndItsFilesAndLeavesTheRest)
{
    writeFile(m_paths.database(), "db");
    writeFile(m_paths.database() + QStringLiteral("-wal"), "wal");
    writeFile(m_paths.database() + QStringLiteral("-shm"), "shm");
    writeFile(m_paths.segments() + QStringLiteral("/1.mov.enc"), "video");
    writeFile(m_paths.meetings() + QStringLiteral("/1.m4a.enc"), "audio");
    writeFile(m_paths.lockFile(), "1\n");
    writeFile(m_paths.apiConfig(), "{}");
    writeFile(m_paths.models() + QStringLiteral("/m.bin"), "model");
    writeFile(m_paths.restorePending() + QStringLiteral("/tavrik.sqlite"), "staged");

    const QString aside = StorageRecovery::moveAside(m_paths.root(), m_now, m_zone);

    EXPECT_EQ(aside, m_paths.root() + QStringLiteral("/unreadable-2025-03-07T140509+0100"));
    EXPECT_EQ(treeOf(aside),
              (QStringList{"meetings/", "meetings/1.m4a.enc", "segments/", "segments/1.mov.enc", "tavrik.sqlite", "tavrik.sqlite-shm",
                           "tavrik.sqlite-wal"}));
    EXPECT_EQ(treeOf(m_paths.root()).filter(QRegularExpression(QStringLiteral("^[^u]"))),
              (QStringList{"api.json", "meetings/", "models/", "models/m.bin", "recordings/", "restore-pending/",
                           "restore-pending/tavrik.sqlite", "segments/", "tavrik.lock"}));
    EXPECT_EQ(modeOf(m_paths.segments()), 0700);
    EXPECT_EQ(modeOf(aside), 0700);
}

TEST_F(StorageRecoveryTest, ASecondMoveInTheSameSecondNeverOverwritesTheFirst)
{
    writeFile(m_paths.database(), "first");
    const QString first = StorageRecovery::moveAside(m_paths.root(), m_now, m_zone);
    writeFile(m_paths.database(), "second");
    const QString second = StorageRecovery::moveAside(m_paths.root(), m_now, m_zone);

    EXPECT_EQ(second, first + QStringLiteral("-2"));
    EXPECT_EQ(readFile(first + QStringLiteral("/tavrik.sqlite")), "first");
    EXPECT_EQ(readFile(second + QStringLiteral("/tavrik.sqlite")), "second");
    EXPECT_EQ(treeOf(m_paths.root()).filter(QStringLiteral("sqlite")).size(), 2);
}

TEST_F(StorageRecoveryTest, AKeyThatCannotBeReadCountsAsMissing)
{
    {
        Database(m_paths.database(), keyOf(5));
    }
    SecretStoreMemory store;
    const KeychainKey keychain(store);
    ASSERT_TRUE(keychain.add(keyOf(5), QString(KeychainKey::kDatabaseKeyAccount)).isOk());
    store.failNext(SecretStoreMemory::Operation::read, SecretStatus::unavailable(1));
    EXPECT_EQ(StorageRecovery::diagnose(m_paths.root(), keychain), StorageRecovery::Problem::keyMissing);
    EXPECT_EQ(StorageRecovery::diagnose(m_paths.root(), keychain), std::nullopt);
    EXPECT_EQ(store.calls(SecretStoreMemory::Operation::add), 1) << "never creates a key";
}
