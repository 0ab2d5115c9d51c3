#include "storage/KeychainKey.h"

#include "database/Database.h"
#include "platform/secrets/SecretStoreMemory.h"
#include "storage/Backup.h"
#include "storage/StorageLock.h"

#include <gtest/gtest.h>

#include <functional>

using namespace tavrik;

namespace tavrik {
void PrintTo(const SecretStatus& status, std::ostream* out)
{
    *out << "status " << int(status.code) << " (" << status.detail << ")";
}
void PrintTo(const KeychainKey::Failure& failure, std::ostream* out)
{
    *out << (failure.kind() == KeychainKey::Failure::Kind::randomBytes ? "randomBytes" : "keychain ");
    if (failure.kind() == KeychainKey::Failure::Kind::keychain)
        PrintTo(failure.status(), out);
}
} // namespace tavrik

namespace {

using Op = SecretStoreMemory::Operation;

const QString kAccount = QStringLiteral("database-key");
const SecretStatus kNoService = SecretStatus::unavailable(42);

SecureBytes bytesOf(std::initializer_list<std::uint8_t> bytes)
{
    return SecureBytes(std::span<const std::uint8_t>(bytes.begin(), bytes.size()));
}

// Runs `call` and returns the failure it threw, or nothing.
std::optional<KeychainKey::Failure> failureOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const KeychainKey::Failure& failure) {
        return failure;
    }
    return std::nullopt;
}

} // namespace

TEST(KeychainKey, FirstLaunchCreatesTwoDifferentKeysThatLaterLaunchesRead)
{
    SecretStoreMemory store;
    const KeychainKey keychain(store);

    const SecureBytes databaseKey = keychain.loadOrCreate(QString(KeychainKey::kDatabaseKeyAccount));
    const SecureBytes segmentKey = keychain.loadOrCreate(QString(KeychainKey::kSegmentKeyAccount));
    EXPECT_EQ(databaseKey.size(), 32u);
    EXPECT_EQ(segmentKey.size(), 32u);
    EXPECT_FALSE(databaseKey == segmentKey);
    EXPECT_EQ(store.label(QStringLiteral("database-key")), QStringLiteral("Tavrik database-key"));
    EXPECT_EQ(store.label(QStringLiteral("segment-key")), QStringLiteral("Tavrik segment-key"));

    const KeychainKey nextLaunch(store);
    EXPECT_TRUE(nextLaunch.loadOrCreate(QStringLiteral("database-key")) == databaseKey);
    EXPECT_TRUE(*nextLaunch.read(QStringLiteral("segment-key")) == segmentKey);
    EXPECT_EQ(store.itemCount(), 2u);
    EXPECT_EQ(store.calls(Op::add), 2);
}

TEST(KeychainKey, ReadTurnsStatusesIntoAbsentOrFailure)
{
    const struct {
        const char* name;
        std::optional<SecretStatus> scripted;
        std::optional<KeychainKey::Failure> failure;
    } cases[] = {
        {"no item", std::nullopt, std::nullopt},
        {"no service", kNoService, KeychainKey::Failure::keychain(kNoService)},
        {"ok without bytes", SecretStatus::success(), KeychainKey::Failure::keychain(SecretStatus::success())},
        {"unexpected duplicate", SecretStatus::duplicate(), KeychainKey::Failure::keychain(SecretStatus::duplicate())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SecretStoreMemory store;
        if (c.scripted)
            store.failNext(Op::read, *c.scripted);
        std::optional<SecureBytes> result;
        EXPECT_EQ(failureOf([&] { result = KeychainKey(store).read(kAccount); }), c.failure);
        EXPECT_FALSE(result.has_value());
    }
}

TEST(KeychainKey, LoadOrCreateSettlesEveryAddOutcome)
{
    const SecureBytes otherWritersKey =
        bytesOf({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32});
    const struct {
        const char* name;
        std::function<void(SecretStoreMemory&)> arrange;
        std::optional<KeychainKey::Failure> failure;
        bool returnsOtherWritersKey;
        int adds;
    } cases[] = {
        {"read fails: nothing is created", [](SecretStoreMemory& s) { s.failNext(Op::read, kNoService); },
         KeychainKey::Failure::keychain(kNoService), false, 0},
        {"add fails", [](SecretStoreMemory& s) { s.failNext(Op::add, kNoService); }, KeychainKey::Failure::keychain(kNoService), false, 1},
        {"another writer was first: its key wins",
         [&](SecretStoreMemory& s) {
             s.beforeNextAdd([&s, &otherWritersKey] { s.add(kAccount, QStringLiteral("other"), otherWritersKey); });
         },
         std::nullopt, true, 2},
        {"duplicate but nothing to read", [](SecretStoreMemory& s) { s.failNext(Op::add, SecretStatus::duplicate()); },
         KeychainKey::Failure::keychain(SecretStatus::duplicate()), false, 1},
        {"duplicate and the second read fails",
         [](SecretStoreMemory& s) {
             s.failNext(Op::add, SecretStatus::duplicate());
             s.failNext(Op::read, SecretStatus::notFound());
             s.failNext(Op::read, kNoService);
         },
         KeychainKey::Failure::keychain(kNoService), false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SecretStoreMemory store;
        c.arrange(store);
        std::optional<SecureBytes> key;
        EXPECT_EQ(failureOf([&] { key = KeychainKey(store).loadOrCreate(kAccount); }), c.failure);
        EXPECT_EQ(key.has_value(), !c.failure.has_value());
        if (c.returnsOtherWritersKey) {
            ASSERT_TRUE(key);
            EXPECT_TRUE(*key == otherWritersKey);
            EXPECT_TRUE(*KeychainKey(store).read(kAccount) == otherWritersKey);
        }
        EXPECT_EQ(store.calls(Op::add), c.adds);
    }
}

TEST(KeychainKey, StoreReplacesAndRemoveIsSilent)
{
    SecretStoreMemory store;
    const KeychainKey keychain(store);
    const QString account = KeychainKey::providerAccount(QStringLiteral("anthropic"));
    EXPECT_EQ(account, QStringLiteral("provider-anthropic"));

    keychain.remove(account); // nothing stored: no failure
    EXPECT_TRUE(keychain.add(bytesOf({1}), account).isOk());
    EXPECT_EQ(keychain.add(bytesOf({2}), account), SecretStatus::duplicate());
    EXPECT_TRUE(keychain.store(bytesOf({3}), account).isOk());
    EXPECT_TRUE(*keychain.read(account) == bytesOf({3}));
    EXPECT_EQ(store.label(account), QStringLiteral("Tavrik provider-anthropic"));
    EXPECT_EQ(store.itemCount(), 1u);

    // A failed replace returns the store's status and keeps the earlier item.
    store.failNext(Op::replace, kNoService);
    EXPECT_EQ(keychain.store(bytesOf({4}), account), kNoService);
    EXPECT_TRUE(*keychain.read(account) == bytesOf({3}));

    store.failNext(Op::remove, kNoService);
    EXPECT_NO_THROW(keychain.remove(account));
}

namespace tavrik {
namespace {

// Whoever handles a storage failure shows its sentence without knowing its type.
TEST(StorageErrors, EachCarriesTheSentenceTheUserSees)
{
    const struct {
        const char* name;
        std::function<void()> raise;
        QString sentence;
    } table[] = {
        {"lock busy", [] { throw StorageLock::Failure::busy(); }, QStringLiteral("Another copy of Tavrik is using the data folder.")},
        {"lock file", [] { throw StorageLock::Failure::cannotOpen(EACCES); },
         QStringLiteral("Tavrik could not open the lock file of its data folder (Permission denied).")},
        {"no keyring", [] { throw KeychainKey::Failure::keychain(SecretStatus::unavailable(2)); },
         QStringLiteral("Tavrik could not reach your keyring. Start and unlock your desktop's keyring (the Secret Service, such as "
                        "GNOME Keyring or KWallet), then open Tavrik again.")},
        {"keyring refused", [] { throw KeychainKey::Failure::keychain(SecretStatus::duplicate()); },
         QStringLiteral("Your keyring refused Tavrik's key.")},
        {"no random bytes", [] { throw KeychainKey::Failure::randomBytes(); },
         QStringLiteral("Tavrik could not make a new key: the system gave no random bytes.")},
        {"wrong key", [] { throw Database::OpenError(Database::OpenError::wrongKeyOrCorrupt); },
         QStringLiteral("Tavrik can't open your memories")},
        {"not a backup", [] { throw Backup::Failure(Backup::Failure::notABackup); }, QStringLiteral("That is not a Tavrik backup.")},
        {"wrong passphrase", [] { throw Backup::Failure(Backup::Failure::wrongPassphrase); }, QStringLiteral("Wrong passphrase.")},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        try {
            row.raise();
            ADD_FAILURE() << "nothing thrown";
        } catch (const std::exception& error) {
            const auto* known = dynamic_cast<const UserFacingError*>(&error);
            ASSERT_TRUE(known);
            EXPECT_EQ(known->sentence(), row.sentence);
        }
    }
}

} // namespace
} // namespace tavrik
