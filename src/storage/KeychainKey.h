#pragma once

#include "common/UserFacingError.h"

#include "common/SecureBytes.h"
#include "platform/secrets/SecretStore.h"

#include <QLatin1StringView>
#include <QString>

#include <exception>
#include <optional>

namespace tavrik {

// The only code that reads and writes the application's secrets. Every secret is one
// item of the user's secret store (the desktop's Secret Service in the application),
// addressed by its account and labelled "Tavrik <account>". There is deliberately no
// fallback: without a store the operations fail and the storage-problem path runs.
// Holds no state beyond the store, so it may be used from any thread.
class KeychainKey {
public:
    static constexpr std::size_t kKeyLength = 32;

    static constexpr QLatin1StringView kDatabaseKeyAccount{"database-key"};
    static constexpr QLatin1StringView kSegmentKeyAccount{"segment-key"};
    static constexpr QLatin1StringView kSyncMacKeyAccount{"sync-mac-key"};
    static constexpr QLatin1StringView kLibraryTokenAccount{"library-token"};
    static constexpr QLatin1StringView kProviderAccountPrefix{"provider-"};
    static constexpr QLatin1StringView kConnectorAccountPrefix{"connector-"};
    static constexpr QLatin1StringView kSyncPairAccountPrefix{"sync-pair-"};

    static QString providerAccount(const QString& providerRawValue) { return kProviderAccountPrefix + providerRawValue; }
    static QString connectorAccount(const QString& kindRawValue) { return kConnectorAccountPrefix + kindRawValue; }
    static QString syncPairAccount(const QString& phoneID) { return kSyncPairAccountPrefix + phoneID; }
    static QString label(const QString& account) { return QStringLiteral("Tavrik ") + account; }

    class Failure : public std::exception, public UserFacingError {
    public:
        enum class Kind { keychain, randomBytes };

        static Failure keychain(SecretStatus status) { return Failure(Kind::keychain, status); }
        static Failure randomBytes() { return Failure(Kind::randomBytes, {}); }

        Kind kind() const { return m_kind; }
        SecretStatus status() const { return m_status; }
        bool operator==(const Failure& other) const { return m_kind == other.m_kind && m_status == other.m_status; }
        const char* what() const noexcept override;
        QString sentence() const override;

    private:
        Failure(Kind kind, SecretStatus status)
            : m_kind(kind)
            , m_status(status)
        {
        }

        Kind m_kind;
        SecretStatus m_status;
    };

    explicit KeychainKey(SecretStore& store);

    // The process's Secret Service store.
    static SecretStore& defaultStore();

    // Absent when no item exists; any other non-ok status throws keychain(status),
    // including an ok answer that carries no bytes.
    std::optional<SecureBytes> read(const QString& account) const;
    SecretStatus add(const SecureBytes& bytes, const QString& account) const;
    // Reads the key, or makes 32 random bytes and adds them. When another writer was
    // first (duplicateItem), its stored key wins and is returned.
    SecureBytes loadOrCreate(const QString& account) const;
    // Silent when nothing is stored.
    void remove(const QString& account) const;
    // Replaces the item in one step (a failure keeps the earlier one); returns
    // the store's status.
    SecretStatus store(const SecureBytes& bytes, const QString& account) const;

private:
    SecretStore& m_store;
};

} // namespace tavrik
