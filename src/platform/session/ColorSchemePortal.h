#pragma once

#include "platform/desktop/ColorScheme.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QObject>
#include <QVariant>

namespace tavrik {

// The settings portal's "org.freedesktop.appearance" "color-scheme" (1 dark,
// 2 light, 0 no preference) on the session bus, followed through its
// SettingChanged signal. Without a portal there is no preference. The first
// answer comes asynchronously, announced like a change; until then there is
// no preference.
class ColorSchemePortal final : public QObject, public ColorScheme {
    Q_OBJECT
public:
    explicit ColorSchemePortal(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);

    std::optional<bool> prefersDark() override;
    void setChangedHandler(std::function<void()> handler) override { m_changed = std::move(handler); }

public slots:
    // Public, taking the message: the bus delivers signals only to public
    // slots, and hands a variant argument over as it came.
    void onSettingChanged(const QDBusMessage& message);

private:
    static std::optional<bool> fromValue(const QVariant& value);

    QDBusConnection m_bus;
    std::optional<std::optional<bool>> m_cached;
    std::function<void()> m_changed;
};

} // namespace tavrik
