#pragma once

#include "common/SecureBytes.h"

#include <QString>

#include <optional>

namespace tavrik {

// Outcome of one secret-store operation, in the terms the keychain code decides on.
// `detail` keeps the backend's own code (a GLib error code for the Secret Service,
// or a timeout) so a failure can be told apart in logs; it is 0 for the first three.
struct SecretStatus {
    enum class Code { ok, itemNotFound, duplicateItem, noService };

    Code code = Code::ok;
    int detail = 0;

    static SecretStatus success() { return {}; }
    static SecretStatus notFound() { return {Code::itemNotFound, 0}; }
    static SecretStatus duplicate() { return {Code::duplicateItem, 0}; }
    static SecretStatus unavailable(int detail) { return {Code::noService, detail}; }

    bool isOk() const { return code == Code::ok; }
    bool operator==(const SecretStatus&) const = default;
};

// The user's secret store, one item per account under the application's service name.
// Implementations: SecretStoreLibsecret (the desktop's Secret Service) and
// SecretStoreMemory (a fake for unit tests). Every call may be made from any thread
// and returns in bounded time.
class SecretStore {
public:
    struct ReadResult {
        SecretStatus status;
        std::optional<SecureBytes> bytes; // set only with an ok status
    };

    virtual ~SecretStore() = default;

    // itemNotFound when no item exists for the account.
    virtual ReadResult read(const QString& account) = 0;
    // Never replaces: an existing item for the account gives duplicateItem.
    virtual SecretStatus add(const QString& account, const QString& label, const SecureBytes& bytes) = 0;
    // Stores the item whether or not one exists, in one step: when it fails,
    // the earlier item (if any) is still there.
    virtual SecretStatus replace(const QString& account, const QString& label, const SecureBytes& bytes) = 0;
    // itemNotFound when there was nothing to remove.
    virtual SecretStatus remove(const QString& account) = 0;
};

} // namespace tavrik
