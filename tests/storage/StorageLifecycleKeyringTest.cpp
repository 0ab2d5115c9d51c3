// Diagnosis, start fresh and restore against a real Secret Service: runs inside a
// private D-Bus session with its own unlocked gnome-keyring (tests/support/with-keyring),
// never against the user's keyring.
#include "database/CaptureStore.h"
#include "database/Database.h"
#include "database/MeetingStore.h"
#include "platform/secrets/SecretStoreLibsecret.h"
#include "storage/Backup.h"
#include "storage/SegmentCipher.h"
#include "storage/StorageRecovery.h"
#include "storage/StorageTestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace tavrik;
using namespace tavrik::test;

namespace {

using Problem = StorageRecovery::Problem;

constexpr Backup::KeyDerivation kFast{1000};
const QString kDatabaseAccount(KeychainKey::kDatabaseKeyAccount);
const QString kSegmentAccount(KeychainKey::kSegmentKeyAccount);
const QTimeZone kZone(3600);
const QDateTime kNow(QDate(2025, 3, 7), QTime(13, 5, 9), Qt::UTC);

std::int64_t count(Database& database, const char* table)
{
    return database.read(
        [&](Connection& reader) { return *reader.queryValue<std::int64_t>(std::string("SELECT count(*) FROM ") + table); });
}

void insertCaptures(Database& database, int howMany)
{
    QList<CaptureRecord> records;
    for (int i = 0; i < howMany; ++i) {
        CaptureRecord record;
        record.capturedAt = kNow.addSecs(-i);
        record.bundleID = QStringLiteral("org.gnome.Terminal");
        record.appName = QStringLiteral("Terminal");
        record.windowTitle = QStringLiteral("shell");
        record.text = QStringLiteral("line %1").arg(i);
        records.append(record);
    }
    database.captures().insertCapture(records);
}

// What the application state's storage preparation does, in its order, as far as
// storage goes: folders, a pending restore, the diagnosis, the keys, the store.
struct Prepared {
    std::optional<Problem> problem;
    std::unique_ptr<Database> database;
    std::optional<SegmentCipher> cipher;
};

Prepared prepare(const StoragePaths& paths, const KeychainKey& keychain, const QDateTime& now = kNow)
{
    Prepared prepared;
    StoragePaths::createDirectories(paths.root());
    if (Backup::hasPendingRestore(paths))
        Backup::applyPendingRestore(paths, keychain, now, kZone);
    prepared.problem = StorageRecovery::diagnose(paths.root(), keychain);
    if (prepared.problem)
        return prepared;
    prepared.database = std::make_unique<Database>(paths.database(), keychain.loadOrCreate(kDatabaseAccount));
    prepared.cipher.emplace(keychain.loadOrCreate(kSegmentAccount));
    return prepared;
}

class StorageLifecycleKeyring : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // One keyring serves the whole program: every test starts without our items.
        for (const QString& account :
             {kDatabaseAccount, kSegmentAccount, QString(Backup::kPendingDatabaseKeyAccount), QString(Backup::kPendingSegmentKeyAccount)})
            m_keychain.remove(account);
        if (m_keychain.add(keyOf(0), QStringLiteral("probe")) != SecretStatus::success())
            GTEST_SKIP() << "no Secret Service answers in this session";
        m_keychain.remove(QStringLiteral("probe"));
    }

    QString path(const QString& name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
    SecretStoreLibsecret m_store;
    KeychainKey m_keychain{m_store};
};

} // namespace

TEST_F(StorageLifecycleKeyring, DiagnosisTellsTheCasesApartWithoutCreatingOrChangingAnything)
{
    const StoragePaths paths(path(QStringLiteral("data")));
    StoragePaths::createDirectories(paths.root());

    EXPECT_EQ(StorageRecovery::diagnose(paths.root(), m_keychain), std::nullopt) << "no file";

    Database(paths.database(), std::nullopt); // an unencrypted store
    EXPECT_EQ(StorageRecovery::diagnose(paths.root(), m_keychain), std::nullopt) << "plaintext";
    EXPECT_EQ(m_keychain.read(kDatabaseAccount), std::nullopt);
    QFile::remove(paths.database());

    {
        Database(paths.database(), keyOf(10));
    }
    const QByteArray stored = readFile(paths.database());
    EXPECT_EQ(StorageRecovery::diagnose(paths.root(), m_keychain), Problem::keyMissing);
    EXPECT_EQ(m_keychain.read(kDatabaseAccount), std::nullopt) << "the diagnosis never creates a key";

    ASSERT_TRUE(m_keychain.add(keyOf(11), kDatabaseAccount).isOk());
    EXPECT_EQ(StorageRecovery::diagnose(paths.root(), m_keychain), Problem::keyMismatch);
    EXPECT_EQ(readFile(paths.database()), stored);

    ASSERT_TRUE(m_keychain.store(keyOf(10), kDatabaseAccount).isOk());
    EXPECT_EQ(StorageRecovery::diagnose(paths.root(), m_keychain), std::nullopt) << "the key fits";
}

TEST_F(StorageLifecycleKeyring, StartFreshMovesTheMemoryAsideAndTheSameProcessOpensANewOne)
{
    const StoragePaths paths(path(QStringLiteral("data")));
    {
        Prepared first = prepare(paths, m_keychain);
        ASSERT_TRUE(first.database);
        insertCaptures(*first.database, 3);
        writeFile(paths.segments() + QStringLiteral("/1.mov.enc"), first.cipher->seal(QByteArray("video"), 1));
        writeFile(paths.meetings() + QStringLiteral("/1.m4a.enc"), "audio");
        writeFile(paths.apiConfig(), "{}");
    }
    const SecureBytes oldKey = *m_keychain.read(kDatabaseAccount);
    m_keychain.remove(kDatabaseAccount); // a keyring reset

    Prepared locked = prepare(paths, m_keychain);
    ASSERT_EQ(locked.problem, Problem::keyMissing);
    EXPECT_FALSE(locked.database);

    const QString aside = StorageRecovery::moveAside(paths.root(), kNow, kZone);
    EXPECT_EQ(QFileInfo(aside).fileName(), QStringLiteral("unreadable-2025-03-07T140509+0100"));
    Prepared fresh = prepare(paths, m_keychain);
    ASSERT_FALSE(fresh.problem);
    ASSERT_TRUE(fresh.database);
    EXPECT_EQ(count(*fresh.database, "capture"), 0);
    EXPECT_EQ(treeOf(paths.segments()), QStringList());
    EXPECT_EQ(treeOf(paths.meetings()), QStringList()) << "a new meeting 1 must not seal over the old audio";
    EXPECT_TRUE(QFileInfo::exists(paths.apiConfig()));

    Database old(aside + QStringLiteral("/tavrik.sqlite"), oldKey);
    EXPECT_EQ(count(old, "capture"), 3);
    EXPECT_EQ(readFile(aside + QStringLiteral("/meetings/1.m4a.enc")), "audio");
}

TEST_F(StorageLifecycleKeyring, ARestoreIntoAFreshFolderOpensWithTheArchivesKeys)
{
    // The source installation: its keys never touch this keyring.
    const StoragePaths source(path(QStringLiteral("source")));
    StoragePaths::createDirectories(source.root());
    const SecureBytes databaseKey = keyOf(20);
    const SecureBytes segmentKey = keyOf(21);
    const SegmentCipher sourceCipher(segmentKey);
    {
        Database database(source.database(), databaseKey);
        insertCaptures(database, 5);
        database.meetings().insertMeeting(kNow, QStringLiteral("en-US"));
    }
    writeFile(source.segments() + QStringLiteral("/1.mov.enc"), sourceCipher.seal(QByteArray("frames"), 1));
    writeFile(source.meetings() + QStringLiteral("/1.m4a.enc"), sourceCipher.seal(QByteArray("voices"), SegmentCipher::meetingAudioID(1)));
    const QString archive = path(QStringLiteral("memory.tavrikbackup"));
    Backup::write(archive, source, QStringLiteral("pass"), databaseKey, segmentKey, kFast);

    const StoragePaths paths(path(QStringLiteral("home/data")));
    StoragePaths::createDirectories(paths.root());
    const Backup::Manifest manifest = Backup::stageRestore(archive, QStringLiteral("pass"), paths, m_keychain, kFast);
    EXPECT_EQ(manifest.files.size(), 3);
    ASSERT_TRUE(Backup::hasPendingRestore(paths));

    // The marker holds no key, in any form.
    const QString marker = paths.restorePending() + QStringLiteral("/keys.json");
    EXPECT_EQ(modeOf(marker), 0600);
    const QByteArray markerText = readFile(marker);
    for (const SecureBytes* key : {&databaseKey, &segmentKey}) {
        EXPECT_FALSE(markerText.contains(bytesOf(*key)));
        EXPECT_FALSE(markerText.contains(bytesOf(*key).toBase64()));
    }
    EXPECT_EQ(m_keychain.read(QString(Backup::kPendingDatabaseKeyAccount)), databaseKey);

    Prepared next = prepare(paths, m_keychain); // the next launch
    ASSERT_FALSE(next.problem);
    ASSERT_TRUE(next.database);
    EXPECT_EQ(count(*next.database, "capture"), 5);
    EXPECT_EQ(count(*next.database, "meeting"), 1);
    EXPECT_EQ(next.cipher->open(readFile(paths.segments() + QStringLiteral("/1.mov.enc")), 1), "frames");
    EXPECT_EQ(next.cipher->open(readFile(paths.meetings() + QStringLiteral("/1.m4a.enc")), SegmentCipher::meetingAudioID(1)), "voices");
    EXPECT_FALSE(QFileInfo::exists(paths.restorePending()));
    EXPECT_EQ(treeOf(paths.root()).filter(QStringLiteral("unreadable-")), QStringList()) << "nothing to move aside";
    EXPECT_EQ(m_keychain.read(QString(Backup::kPendingDatabaseKeyAccount)), std::nullopt);
    EXPECT_EQ(m_keychain.read(QString(Backup::kPendingSegmentKeyAccount)), std::nullopt);
    EXPECT_FALSE(Backup::hasPendingRestore(paths));
}

TEST_F(StorageLifecycleKeyring, ARestoreOverAMemoryKeepsTheOldKeysForTheFolderMovedAside)
{
    const StoragePaths source(path(QStringLiteral("source")));
    StoragePaths::createDirectories(source.root());
    {
        Database(source.database(), keyOf(30));
    }
    const QString archive = path(QStringLiteral("memory.tavrikbackup"));
    Backup::write(archive, source, QStringLiteral("pass"), keyOf(30), keyOf(31), kFast);

    const StoragePaths paths(path(QStringLiteral("data")));
    {
        Prepared current = prepare(paths, m_keychain);
        ASSERT_TRUE(current.database);
        insertCaptures(*current.database, 2);
        writeFile(paths.meetings() + QStringLiteral("/1.m4a.enc"), "current audio");
    }
    const SecureBytes oldDatabaseKey = *m_keychain.read(kDatabaseAccount);
    const SecureBytes oldSegmentKey = *m_keychain.read(kSegmentAccount);

    Backup::stageRestore(archive, QStringLiteral("pass"), paths, m_keychain, kFast);
    Prepared next = prepare(paths, m_keychain);
    ASSERT_TRUE(next.database);
    EXPECT_EQ(count(*next.database, "capture"), 0);
    EXPECT_EQ(m_keychain.read(kDatabaseAccount), keyOf(30));
    EXPECT_EQ(m_keychain.read(kSegmentAccount), keyOf(31));

    const QString aside = paths.root() + QStringLiteral("/unreadable-2025-03-07T140509+0100");
    EXPECT_EQ(readFile(aside + QStringLiteral("/meetings/1.m4a.enc")), "current audio");
    const std::optional<SecureBytes> keptDatabaseKey = m_keychain.read(Backup::asideKeyAccount(aside, KeychainKey::kDatabaseKeyAccount));
    ASSERT_EQ(keptDatabaseKey, oldDatabaseKey);
    EXPECT_EQ(m_keychain.read(Backup::asideKeyAccount(aside, KeychainKey::kSegmentKeyAccount)), oldSegmentKey);
    Database old(aside + QStringLiteral("/tavrik.sqlite"), *keptDatabaseKey);
    EXPECT_EQ(count(old, "capture"), 2);
    m_keychain.remove(Backup::asideKeyAccount(aside, KeychainKey::kDatabaseKeyAccount));
    m_keychain.remove(Backup::asideKeyAccount(aside, KeychainKey::kSegmentKeyAccount));
}

TEST_F(StorageLifecycleKeyring, AFailedStagingLeavesNothingStaged)
{
    const StoragePaths source(path(QStringLiteral("source")));
    StoragePaths::createDirectories(source.root());
    writeFile(source.segments() + QStringLiteral("/1.mov.enc"), "video");
    const QString archive = path(QStringLiteral("memory.tavrikbackup"));
    Backup::write(archive, source, QStringLiteral("pass"), keyOf(40), keyOf(41), kFast);
    const QByteArray bytes = readFile(archive);
    const QString cutArchive = path(QStringLiteral("cut.tavrikbackup"));
    writeFile(cutArchive, bytes.left(bytes.size() - 3));

    const StoragePaths paths(path(QStringLiteral("data")));
    StoragePaths::createDirectories(paths.root());
    for (const auto& [file, passphrase] : {std::pair{archive, QStringLiteral("wrong")}, std::pair{cutArchive, QStringLiteral("pass")}}) {
        SCOPED_TRACE(passphrase.toStdString());
        Backup::stageRestore(archive, QStringLiteral("pass"), paths, m_keychain, kFast);
        ASSERT_TRUE(Backup::hasPendingRestore(paths));
        EXPECT_THROW(Backup::stageRestore(file, passphrase, paths, m_keychain, kFast), Backup::Failure);
        EXPECT_FALSE(Backup::hasPendingRestore(paths));
        EXPECT_FALSE(QFileInfo::exists(paths.restorePending())) << "not even a part of the archive stays";
        EXPECT_EQ(m_keychain.read(QString(Backup::kPendingDatabaseKeyAccount)), std::nullopt);
    }

    // Pending keys that vanished make the staging useless: it is dropped, once.
    Backup::stageRestore(archive, QStringLiteral("pass"), paths, m_keychain, kFast);
    m_keychain.remove(QString(Backup::kPendingSegmentKeyAccount));
    EXPECT_THROW(prepare(paths, m_keychain), KeychainKey::Failure);
    EXPECT_FALSE(Backup::hasPendingRestore(paths));
    EXPECT_TRUE(prepare(paths, m_keychain).database);
}
