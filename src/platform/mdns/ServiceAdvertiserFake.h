#pragma once

#include "platform/mdns/ServiceAdvertiser.h"

#include <QList>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>

namespace tavrik {

// Records what would be announced, for unit tests. The log is shared, so a test
// keeps reading it after the advertiser has been handed over and dropped.
class ServiceAdvertiserFake final : public ServiceAdvertiser {
public:
    struct Announcement {
        QString name;
        QString type;
        quint16 port = 0;
        bool operator==(const Announcement&) const = default;
    };

    struct Log {
        mutable std::mutex mutex;
        QList<Announcement> published; // every publish, in order
        int withdrawals = 0;
        std::optional<Announcement> current; // what is announced now

        std::optional<Announcement> announced() const
        {
            std::lock_guard lock(mutex);
            return current;
        }
    };

    explicit ServiceAdvertiserFake(std::shared_ptr<Log> log = std::make_shared<Log>())
        : m_log(std::move(log))
    {
    }
    ~ServiceAdvertiserFake() override { withdraw(); }

    const std::shared_ptr<Log>& log() const { return m_log; }

    void publish(const QString& name, const QString& type, quint16 port) override
    {
        std::lock_guard lock(m_log->mutex);
        m_log->published.append({name, type, port});
        m_log->current = Announcement{name, type, port};
    }

    void withdraw() override
    {
        std::lock_guard lock(m_log->mutex);
        if (!m_log->current)
            return;
        ++m_log->withdrawals;
        m_log->current.reset();
    }

private:
    std::shared_ptr<Log> m_log;
};

} // namespace tavrik
