#pragma once

#include "platform/secrets/SecretStore.h"

#include <chrono>

namespace tavrik {

// The desktop's Secret Service (GNOME Keyring, KWallet, KeePassXC ...) through libsecret.
// Items use the schema named after the bundle identifier with one string attribute
// "account", land in the default collection, and hold raw bytes (content type
// application/octet-stream), so a key is stored exactly as its 32 bytes.
//
// Each call runs libsecret's asynchronous API on a private main context and waits for
// it, up to the timeout: a service that never answers, or an unlock prompt nobody
// answers, is cancelled (libsecret then dismisses the prompt) and reported as noService
// with the detail kTimedOut. Without a session bus or a Secret Service the calls fail at
// once with noService. There is no fallback to any other storage.
class SecretStoreLibsecret final : public SecretStore {
public:
    // Long enough for a person to answer the keyring's unlock prompt.
    static constexpr std::chrono::milliseconds kDefaultTimeout{60'000};
    static constexpr int kTimedOut = -1;

    explicit SecretStoreLibsecret(std::chrono::milliseconds timeout = kDefaultTimeout);

    ReadResult read(const QString& account) override;
    SecretStatus add(const QString& account, const QString& label, const SecureBytes& bytes) override;
    SecretStatus replace(const QString& account, const QString& label, const SecureBytes& bytes) override;
    SecretStatus remove(const QString& account) override;

private:
    std::chrono::milliseconds m_timeout;
};

} // namespace tavrik
