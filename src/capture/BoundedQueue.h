#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

namespace tavrik {

// A queue that keeps only its newest `capacity` elements: pushing onto a full
// queue drops the oldest. Each operation takes the queue's lock once.
template <class T>
class BoundedQueue {
public:
    explicit BoundedQueue(std::int64_t capacity)
        : m_capacity(capacity)
    {
    }

    // Returns how many elements were dropped to make room.
    std::int64_t push(T element)
    {
        std::lock_guard lock(m_mutex);
        m_storage.push_back(std::move(element));
        std::int64_t dropped = 0;
        while (std::int64_t(m_storage.size()) > m_capacity) {
            m_storage.pop_front();
            ++dropped;
        }
        return dropped;
    }

    std::optional<T> pop()
    {
        std::lock_guard lock(m_mutex);
        if (m_storage.empty())
            return std::nullopt;
        T front = std::move(m_storage.front());
        m_storage.pop_front();
        return front;
    }

    void removeAll()
    {
        std::deque<T> discarded;
        {
            std::lock_guard lock(m_mutex);
            discarded.swap(m_storage);
        }
        // Elements are released outside the lock.
    }

    std::size_t count() const
    {
        std::lock_guard lock(m_mutex);
        return m_storage.size();
    }

    std::int64_t capacity() const { return m_capacity; }

private:
    const std::int64_t m_capacity;
    mutable std::mutex m_mutex;
    std::deque<T> m_storage;
};

} // namespace tavrik
