#include "platform/secrets/SecretStoreMemory.h"

namespace tavrik {

std::optional<SecretStatus> SecretStoreMemory::takeScript(Operation operation)
{
    ++m_calls[int(operation)];
    for (auto it = m_scripts.begin(); it != m_scripts.end(); ++it) {
        if (it->first == operation) {
            const SecretStatus status = it->second;
            m_scripts.erase(it);
            return status;
        }
    }
    return std::nullopt;
}

SecretStore::ReadResult SecretStoreMemory::read(const QString& account)
{
    std::lock_guard lock(m_mutex);
    if (auto scripted = takeScript(Operation::read))
        return {*scripted, std::nullopt};
    const auto it = m_items.find(account);
    if (it == m_items.end())
        return {SecretStatus::notFound(), std::nullopt};
    return {SecretStatus::success(), it->second.bytes};
}

SecretStatus SecretStoreMemory::add(const QString& account, const QString& label, const SecureBytes& bytes)
{
    std::function<void()> hook;
    {
        std::lock_guard lock(m_mutex);
        hook = std::exchange(m_beforeAdd, nullptr);
    }
    if (hook)
        hook();

    std::lock_guard lock(m_mutex);
    if (auto scripted = takeScript(Operation::add))
        return *scripted;
    if (m_items.contains(account))
        return SecretStatus::duplicate();
    m_items.emplace(account, Item{label, bytes});
    return SecretStatus::success();
}

SecretStatus SecretStoreMemory::replace(const QString& account, const QString& label, const SecureBytes& bytes)
{
    std::lock_guard lock(m_mutex);
    if (auto scripted = takeScript(Operation::replace))
        return *scripted;
    m_items.insert_or_assign(account, Item{label, bytes});
    return SecretStatus::success();
}

SecretStatus SecretStoreMemory::remove(const QString& account)
{
    std::lock_guard lock(m_mutex);
    if (auto scripted = takeScript(Operation::remove))
        return *scripted;
    return m_items.erase(account) ? SecretStatus::success() : SecretStatus::notFound();
}

void SecretStoreMemory::failNext(Operation operation, SecretStatus status)
{
    std::lock_guard lock(m_mutex);
    m_scripts.emplace_back(operation, status);
}

void SecretStoreMemory::beforeNextAdd(std::function<void()> hook)
{
    std::lock_guard lock(m_mutex);
    m_beforeAdd = std::move(hook);
}

std::optional<QString> SecretStoreMemory::label(const QString& account) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_items.find(account);
    if (it == m_items.end())
        return std::nullopt;
    return it->second.label;
}

std::size_t SecretStoreMemory::itemCount() const
{
    std::lock_guard lock(m_mutex);
    return m_items.size();
}

int SecretStoreMemory::calls(Operation operation) const
{
    std::lock_guard lock(m_mutex);
    return m_calls[int(operation)];
}

} // namespace tavrik
