#pragma once

#include "platform/session/SystemFlagSource.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QObject>
#include <QVariant>

#include <cstdint>
#include <functional>

namespace tavrik {

// Shared ground of the flags read from D-Bus services: the bus is given at
// creation (the system or session bus, or a private bus in tests), every call
// is asynchronous so the main thread never waits for a service, and a service
// that is missing simply leaves the flag false.
class DBusFlagSource : public QObject, public SystemFlagSource {
    Q_OBJECT
public:
    explicit DBusFlagSource(QDBusConnection bus, QObject* parent = nullptr);

    bool value() const override { return m_value; }

protected:
    // A value the service announced: stored, and reported when it changed.
    void signalled(bool value);
    // A value read by a call sent when signalCount() was `sentAt`: dropped
    // when a signal came in since, as the reply is then older than the value.
    void applyRead(std::uint64_t sentAt, bool value);
    std::uint64_t signalCount() const { return m_signals; }
    bool started() const { return bool(m_changed); }
    void setHandler(std::function<void(bool)> changed) { m_changed = std::move(changed); }

    // Reads one property asynchronously; `done` runs on the main thread only
    // when the read succeeded.
    void readProperty(const QString& service, const QString& path, const QString& interface, const QString& property,
                      std::function<void(const QVariant&)> done);
    // Calls a method asynchronously; `done` runs only on success, with the reply's arguments.
    void call(const QString& service, const QString& path, const QString& interface, const QString& method, const QVariantList& arguments,
              std::function<void(const QVariantList&)> done);

    QDBusConnection m_bus;

private:
    void setValue(bool value);

    std::function<void(bool)> m_changed;
    bool m_value = false;
    std::uint64_t m_signals = 0;
};

} // namespace tavrik
