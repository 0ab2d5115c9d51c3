#pragma once

#include "platform/desktop/GlobalHotkeys.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <map>
#include <optional>
#include <set>

namespace tavrik {

// Global shortcuts on a Wayland desktop, through the desktop portal's
// GlobalShortcuts interface: a Wayland client cannot grab keys itself, so the
// combinations are handed to the desktop as preferred triggers of named
// shortcuts, and the desktop decides (it may ask the user, keep another
// trigger, or refuse).
//
// The portal answers later than `add` returns: registrations made in one turn
// of the event loop are bound together in a new session once control returns
// to it (every rebind opens a fresh session, since desktops differ on whether
// a session may bind twice). Until the desktop answers, `add` reports success;
// a bind the desktop refused makes `add` report `unavailable` for the same
// combinations, and a changed combination asks again. What the desktop
// granted is `trigger(id)`, in its own words; `setChangedHandler` is called
// after every answer and change.
//
// The handler runs on Deactivated after an Activated of the same shortcut in
// this session, so one press calls it once, on release. Main thread only.
class GlobalShortcutsPortal final : public QObject, public GlobalHotkeys {
    Q_OBJECT
public:
    // How an id the application registers is named to the desktop ("search")
    // and described in its keyboard settings.
    struct Shortcut {
        int id = 0;
        QString name;
        QString description;
    };

    GlobalShortcutsPortal(QList<Shortcut> shortcuts, QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);
    ~GlobalShortcutsPortal() override;

    // Whether the desktop offers the interface (version 1 or later). Blocks
    // for at most a second.
    static bool available(QDBusConnection bus = QDBusConnection::sessionBus());

    // The combination in the form the shortcuts portal takes ("ALT+SHIFT+space"):
    // modifiers in capitals, then the key's keysym name. Empty for a key
    // that has no such name.
    static QString preferredTrigger(const KeyCombination& combination);

    std::optional<Failure> add(int id, const KeyCombination& combination, Handler released) override;
    void remove(int id) override;

    // The trigger the desktop granted, as it describes it; empty until it
    // answered, or when it bound nothing for the id.
    QString trigger(int id) const;
    // True after the desktop refused the last bind (or the session failed).
    bool refused() const { return m_refused; }
    void setChangedHandler(std::function<void()> handler) { m_changed = std::move(handler); }

public slots:
    // Public, taking the message: the bus delivers signals only to public slots.
    void onActivated(const QDBusMessage& message);
    void onDeactivated(const QDBusMessage& message);
    void onShortcutsChanged(const QDBusMessage& message);
    void onSessionClosed(const QDBusMessage& message);

private:
    struct Registration {
        KeyCombination combination;
        Handler released;
    };

    void scheduleBind();
    void bind();
    void bindInSession();
    void bound(uint response, const QVariantMap& results);
    void closeSession();
    void readTriggers(const QVariant& shortcuts);
    // Calls `method` as a portal request: `done` gets the Response's code and
    // results (2 when the call itself failed).
    void request(const QString& method, QList<QVariant> arguments, QVariantMap options,
                 std::function<void(uint response, const QVariantMap& results)> done);
    std::optional<int> idNamed(const QString& name) const;
    void announce();

    QDBusConnection m_bus;
    std::map<int, Shortcut> m_shortcuts;
    std::map<int, Registration> m_registered;
    std::map<int, QString> m_triggers;
    // What was last sent to the desktop (id -> combination), and what it refused.
    std::map<int, KeyCombination> m_asked;
    std::map<int, KeyCombination> m_refusedCombinations;
    std::set<QString> m_pressed;
    QString m_session;
    bool m_bindScheduled = false;
    bool m_binding = false;
    bool m_dirty = false;
    bool m_refused = false;
    std::function<void()> m_changed;
};

} // namespace tavrik
