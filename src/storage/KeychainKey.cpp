#include "storage/KeychainKey.h"

#include "platform/secrets/SecretStoreLibsecret.h"

#include <openssl/rand.h>

namespace tavrik {

const char* KeychainKey::Failure::what() const noexcept
{
    return m_kind == Kind::randomBytes ? "the random generator failed" : "the secret store refused the request";
}

QString KeychainKey::Failure::sentence() const
{
    if (m_kind == Kind::randomBytes)
        return QStringLiteral("Tavrik could not make a new key: the system gave no random bytes.");
    if (m_status.code == SecretStatus::Code::noService)
        return QStringLiteral("Tavrik could not reach your keyring. Start and unlock your desktop's keyring "
                              "(the Secret Service, such as GNOME Keyring or KWallet), then open Tavrik again.");
    return QStringLiteral("Your keyring refused Tavrik's key.");
}

KeychainKey::KeychainKey(SecretStore& store)
    : m_store(store)
{
}

SecretStore& KeychainKey::defaultStore()
{
    static SecretStoreLibsecret store;
    return store;
}

std::optional<SecureBytes> KeychainKey::read(const QString& account) const
{
    SecretStore::ReadResult result = m_store.read(account);
    switch (result.status.code) {
    case SecretStatus::Code::ok:
        if (result.bytes)
            return std::move(result.bytes);
        throw Failure::keychain(result.status);
    case SecretStatus::Code::itemNotFound:
        return std::nullopt;
    case SecretStatus::Code::duplicateItem:
    case SecretStatus::Code::noService:
        break;
    }
    throw Failure::keychain(result.status);
}

SecretStatus KeychainKey::add(const SecureBytes& bytes, const QString& account) const
{
    return m_store.add(account, label(account), bytes);
}

SecureBytes KeychainKey::loadOrCreate(const QString& account) const
{
    if (auto existing = read(account))
        return std::move(*existing);

    SecureBytes fresh(kKeyLength);
    if (RAND_bytes(fresh.data(), int(fresh.size())) != 1)
        throw Failure::randomBytes();

    const SecretStatus status = add(fresh, account);
    if (status.isOk())
        return fresh;
    if (status.code == SecretStatus::Code::duplicateItem) {
        if (auto stored = read(account))
            return std::move(*stored);
    }
    throw Failure::keychain(status);
}

void KeychainKey::remove(const QString& account) const
{
    m_store.remove(account);
}

SecretStatus KeychainKey::store(const SecureBytes& bytes, const QString& account) const
{
    return m_store.replace(account, label(account), bytes);
}

} // namespace tavrik
