#pragma once

#include "platform/secrets/SecretStore.h"

#include <QString>

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

namespace tavrik {

// In-memory secret store for unit tests, with scripted failures: a test can make the
// next call of an operation answer a given status (a locked keyring, a missing service,
// a duplicate) or let "another writer" store an item just before the next add.
class SecretStoreMemory final : public SecretStore {
public:
    enum class Operation { read, add, replace, remove };

    ReadResult read(const QString& account) override;
    SecretStatus add(const QString& account, const QString& label, const SecureBytes& bytes) override;
    SecretStatus replace(const QString& account, const QString& label, const SecureBytes& bytes) override;
    SecretStatus remove(const QString& account) override;

    // The next call of `operation` returns `status` without touching the items
    // (a scripted ok read carries no bytes). Scripts queue up in order.
    void failNext(Operation operation, SecretStatus status);
    // Runs once, outside the store's lock, at the start of the next add.
    void beforeNextAdd(std::function<void()> hook);

    std::optional<QString> label(const QString& account) const;
    std::size_t itemCount() const;
    int calls(Operation operation) const;

private:
    struct Item {
        QString label;
        SecureBytes bytes;
    };

    std::optional<SecretStatus> takeScript(Operation operation);

    mutable std::mutex m_mutex;
    std::map<QString, Item> m_items;
    std::deque<std::pair<Operation, SecretStatus>> m_scripts;
    std::function<void()> m_beforeAdd;
    int m_calls[4] = {0, 0, 0, 0};
};

} // namespace tavrik
