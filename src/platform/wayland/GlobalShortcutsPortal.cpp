#include "platform/wayland/GlobalShortcutsPortal.h"

#include "platform/wayland/PortalNames.h"

#include "common/Log.h"
#include "common/MainThread.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QMetaObject>
#include <QUuid>

namespace {

// One entry of the portal's a(sa{sv}) shortcut lists.
struct PortalShortcut {
    QString id;
    QVariantMap properties;
};

QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut)
{
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

} // namespace

Q_DECLARE_METATYPE(PortalShortcut)

namespace tavrik {

namespace {

using portal::kPath;
using portal::kRequestInterface;
using portal::kService;
using portal::kSessionInterface;
const QString kInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
constexpr int kCallTimeoutMs = 1000;
// A bind may wait on a dialog the user answers.
constexpr int kRequestTimeoutMs = 25'000;
constexpr uint kResponseOther = 2;

// Receives one Request's Response and hands it on, once.
class PortalResponse final : public QObject {
    Q_OBJECT
public:
    explicit PortalResponse(std::function<void(uint, const QVariantMap&)> done, QObject* parent)
        : QObject(parent)
        , m_done(std::move(done))
    {
    }

    void finish(uint response, const QVariantMap& results)
    {
        if (!m_done)
            return;
        const auto done = std::move(m_done);
        m_done = nullptr;
        deleteLater();
        done(response, results);
    }

public slots:
    void onResponse(uint response, const QVariantMap& results) { finish(response, results); }

private:
    std::function<void(uint, const QVariantMap&)> m_done;
};

QString unwrapPath(const QVariant& value)
{
    if (value.metaType() == QMetaType::fromType<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    if (value.metaType() == QMetaType::fromType<QDBusVariant>())
        return unwrapPath(value.value<QDBusVariant>().variant());
    return value.toString();
}

QList<PortalShortcut> shortcutsFrom(const QVariant& value)
{
    if (value.metaType() == QMetaType::fromType<QDBusVariant>())
        return shortcutsFrom(value.value<QDBusVariant>().variant());
    if (value.metaType() == QMetaType::fromType<QList<PortalShortcut>>())
        return value.value<QList<PortalShortcut>>();
    if (value.metaType() != QMetaType::fromType<QDBusArgument>())
        return {};
    QList<PortalShortcut> shortcuts;
    value.value<QDBusArgument>() >> shortcuts;
    return shortcuts;
}

void registerTypes()
{
    static const bool registered = [] {
        qDBusRegisterMetaType<PortalShortcut>();
        qDBusRegisterMetaType<QList<PortalShortcut>>();
        return true;
    }();
    Q_UNUSED(registered);
}

} // namespace

GlobalShortcutsPortal::GlobalShortcutsPortal(QList<Shortcut> shortcuts, QDBusConnection bus, QObject* parent)
    : QObject(parent)
    , m_bus(std::move(bus))
{
    registerTypes();
    for (Shortcut& shortcut : shortcuts)
        m_shortcuts[shortcut.id] = std::move(shortcut);
    if (!m_bus.isConnected())
        return;
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("Activated"), this, SLOT(onActivated(QDBusMessage)));
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("Deactivated"), this, SLOT(onDeactivated(QDBusMessage)));
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("ShortcutsChanged"), this, SLOT(onShortcutsChanged(QDBusMessage)));
}

GlobalShortcutsPortal::~GlobalShortcutsPortal()
{
    closeSession();
}

bool GlobalShortcutsPortal::available(QDBusConnection bus)
{
    if (!bus.isConnected())
        return false;
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << kInterface << QStringLiteral("version");
    const QDBusMessage reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    QVariant version = reply.arguments().constFirst();
    if (version.metaType() == QMetaType::fromType<QDBusVariant>())
        version = version.value<QDBusVariant>().variant();
    return version.toUInt() >= 1;
}

QString GlobalShortcutsPortal::preferredTrigger(const KeyCombination& combination)
{
    QString key;
    const Qt::Key k = combination.key;
    if (k >= Qt::Key_A && k <= Qt::Key_Z)
        key = QChar(u'a' + (k - Qt::Key_A));
    else if (k >= Qt::Key_0 && k <= Qt::Key_9)
        key = QChar(u'0' + (k - Qt::Key_0));
    else if (k >= Qt::Key_F1 && k <= Qt::Key_F35)
        key = QStringLiteral("F%1").arg(k - Qt::Key_F1 + 1);
    else {
        // The keysym names of the keys a shortcut may use.
        static const std::map<Qt::Key, const char*> named = {
            {Qt::Key_Space, "space"},
            {Qt::Key_Escape, "Escape"},
            {Qt::Key_Tab, "Tab"},
            {Qt::Key_Backspace, "BackSpace"},
            {Qt::Key_Return, "Return"},
            {Qt::Key_Enter, "KP_Enter"},
            {Qt::Key_Insert, "Insert"},
            {Qt::Key_Delete, "Delete"},
            {Qt::Key_Pause, "Pause"},
            {Qt::Key_Print, "Print"},
            {Qt::Key_Home, "Home"},
            {Qt::Key_End, "End"},
            {Qt::Key_Left, "Left"},
            {Qt::Key_Up, "Up"},
            {Qt::Key_Right, "Right"},
            {Qt::Key_Down, "Down"},
            {Qt::Key_PageUp, "Prior"},
            {Qt::Key_PageDown, "Next"},
            {Qt::Key_Comma, "comma"},
            {Qt::Key_Period, "period"},
            {Qt::Key_Slash, "slash"},
            {Qt::Key_Backslash, "backslash"},
            {Qt::Key_Minus, "minus"},
            {Qt::Key_Equal, "equal"},
            {Qt::Key_Semicolon, "semicolon"},
            {Qt::Key_Apostrophe, "apostrophe"},
            {Qt::Key_QuoteLeft, "grave"},
            {Qt::Key_BracketLeft, "bracketleft"},
            {Qt::Key_BracketRight, "bracketright"},
        };
        const auto it = named.find(k);
        if (it == named.end())
            return {};
        key = QString::fromLatin1(it->second);
    }
    QStringList parts;
    // The order the shortcuts specification writes them in.
    if (combination.modifiers & Qt::ControlModifier)
        parts << QStringLiteral("CTRL");
    if (combination.modifiers & Qt::AltModifier)
        parts << QStringLiteral("ALT");
    if (combination.modifiers & Qt::ShiftModifier)
        parts << QStringLiteral("SHIFT");
    if (combination.modifiers & Qt::MetaModifier)
        parts << QStringLiteral("LOGO");
    parts << key;
    return parts.join(u'+');
}

std::optional<GlobalHotkeys::Failure> GlobalShortcutsPortal::add(int id, const KeyCombination& combination, Handler released)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    remove(id);
    if (!m_shortcuts.contains(id) || !m_bus.isConnected())
        return Failure::unavailable;
    if (preferredTrigger(combination).isEmpty())
        return Failure::unsupportedKey;
    const auto refused = m_refusedCombinations.find(id);
    if (refused != m_refusedCombinations.end() && refused->second == combination)
        return Failure::unavailable;
    m_registered[id] = {combination, std::move(released)};
    scheduleBind();
    return std::nullopt;
}

void GlobalShortcutsPortal::remove(int id)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (m_registered.erase(id) == 0)
        return;
    scheduleBind();
}

QString GlobalShortcutsPortal::trigger(int id) const
{
    // Only while it still stands for what is registered now.
    const auto it = m_triggers.find(id);
    const auto registered = m_registered.find(id);
    const auto asked = m_asked.find(id);
    if (it == m_triggers.end() || registered == m_registered.end() || asked == m_asked.end()
        || !(asked->second == registered->second.combination))
        return {};
    return it->second;
}

void GlobalShortcutsPortal::scheduleBind()
{
    if (m_bindScheduled)
        return;
    m_bindScheduled = true;
    // After this turn: GlobalShortcuts lets go of all changed names before
    // adding them again, and that should be one question to the desktop.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_bindScheduled = false;
            bind();
        },
        Qt::QueuedConnection);
}

void GlobalShortcutsPortal::bind()
{
    std::map<int, KeyCombination> wanted;
    for (const auto& [id, registration] : m_registered)
        wanted[id] = registration.combination;
    if (m_binding) {
        m_dirty = true;
        return;
    }
    if (wanted == m_asked && !m_session.isEmpty())
        return;
    closeSession();
    m_asked = wanted;
    if (wanted.empty())
        return;
    m_binding = true;
    const QString token = QStringLiteral("tavrik_session_%1").arg(QUuid::createUuid().toString(QUuid::Id128));
    request(QStringLiteral("CreateSession"), {}, {{QStringLiteral("session_handle_token"), token}},
            [this](uint response, const QVariantMap& results) {
                const QString session = response == 0 ? unwrapPath(results.value(QStringLiteral("session_handle"))) : QString();
                if (session.isEmpty()) {
                    bound(response == 0 ? kResponseOther : response, {});
                    return;
                }
                m_session = session;
                m_bus.connect(kService, m_session, kSessionInterface, QStringLiteral("Closed"), this, SLOT(onSessionClosed(QDBusMessage)));
                bindInSession();
            });
}

void GlobalShortcutsPortal::bindInSession()
{
    QList<PortalShortcut> shortcuts;
    for (const auto& [id, combination] : m_asked) {
        const Shortcut& shortcut = m_shortcuts.at(id);
        shortcuts.append({shortcut.name,
                          {{QStringLiteral("description"), shortcut.description},
                           {QStringLiteral("preferred_trigger"), preferredTrigger(combination)}}});
    }
    // No parent window: a Wayland client has no handle for it without an
    // exported surface, and the portal takes "" as none.
    request(QStringLiteral("BindShortcuts"), {QVariant::fromValue(QDBusObjectPath(m_session)), QVariant::fromValue(shortcuts), QString()},
            {}, [this](uint response, const QVariantMap& results) { bound(response, results); });
}

void GlobalShortcutsPortal::bound(uint response, const QVariantMap& results)
{
    m_binding = false;
    m_triggers.clear();
    if (response == 0) {
        m_refused = false;
        m_refusedCombinations.clear();
        readTriggers(results.value(QStringLiteral("shortcuts")));
        qCInfo(lcHotkey, "The desktop bound %zu global shortcuts", m_triggers.size());
    } else {
        // 1: the user said no; 2: the desktop could not.
        qCWarning(lcHotkey, "The desktop refused the global shortcuts (response %u)", response);
        m_refused = true;
        m_refusedCombinations = m_asked;
        closeSession();
    }
    if (m_dirty) {
        m_dirty = false;
        scheduleBind();
    }
    announce();
}

void GlobalShortcutsPortal::readTriggers(const QVariant& shortcuts)
{
    for (const PortalShortcut& shortcut : shortcutsFrom(shortcuts)) {
        const std::optional<int> id = idNamed(shortcut.id);
        if (id && m_registered.contains(*id))
            m_triggers[*id] = shortcut.properties.value(QStringLiteral("trigger_description")).toString();
    }
}

void GlobalShortcutsPortal::closeSession()
{
    m_pressed.clear();
    if (m_session.isEmpty())
        return;
    m_bus.disconnect(kService, m_session, kSessionInterface, QStringLiteral("Closed"), this, SLOT(onSessionClosed(QDBusMessage)));
    m_bus.asyncCall(QDBusMessage::createMethodCall(kService, m_session, kSessionInterface, QStringLiteral("Close")), kCallTimeoutMs);
    m_session.clear();
}

void GlobalShortcutsPortal::request(const QString& method, QList<QVariant> arguments, QVariantMap options,
                                    std::function<void(uint response, const QVariantMap& results)> done)
{
    const QString token = QStringLiteral("tavrik_%1").arg(QUuid::createUuid().toString(QUuid::Id128));
    options.insert(QStringLiteral("handle_token"), token);
    const QString path = portal::requestPath(m_bus, token);
    auto* response = new PortalResponse(std::move(done), this);
    // Subscribed before the call: the answer may come before the call returns.
    m_bus.connect(kService, path, kRequestInterface, QStringLiteral("Response"), response, SLOT(onResponse(uint, QVariantMap)));
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
    arguments.append(options);
    call.setArguments(arguments);
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kRequestTimeoutMs), response);
    connect(watcher, &QDBusPendingCallWatcher::finished, response, [this, response, path, watcher] {
        const QDBusMessage reply = watcher->reply();
        if (reply.type() != QDBusMessage::ReplyMessage) {
            qCWarning(lcHotkey, "The shortcuts portal did not take the request: %s", qPrintable(reply.errorMessage()));
            response->finish(kResponseOther, {});
            return;
        }
        // Portals older than the handle token answer on a path of their own.
        const QString handle = reply.arguments().isEmpty() ? QString() : unwrapPath(reply.arguments().constFirst());
        if (!handle.isEmpty() && handle != path)
            m_bus.connect(kService, handle, kRequestInterface, QStringLiteral("Response"), response, SLOT(onResponse(uint, QVariantMap)));
    });
}

std::optional<int> GlobalShortcutsPortal::idNamed(const QString& name) const
{
    for (const auto& [id, shortcut] : m_shortcuts) {
        if (shortcut.name == name)
            return id;
    }
    return std::nullopt;
}

void GlobalShortcutsPortal::announce()
{
    if (m_changed)
        m_changed();
}

void GlobalShortcutsPortal::onActivated(const QDBusMessage& message)
{
    const QList<QVariant> arguments = message.arguments();
    if (arguments.size() < 2 || m_session.isEmpty() || unwrapPath(arguments.at(0)) != m_session)
        return;
    m_pressed.insert(arguments.at(1).toString());
}

void GlobalShortcutsPortal::onDeactivated(const QDBusMessage& message)
{
    const QList<QVariant> arguments = message.arguments();
    if (arguments.size() < 2 || m_session.isEmpty() || unwrapPath(arguments.at(0)) != m_session)
        return;
    const QString name = arguments.at(1).toString();
    if (m_pressed.erase(name) == 0)
        return;
    const std::optional<int> id = idNamed(name);
    const auto it = id ? m_registered.find(*id) : m_registered.end();
    if (it == m_registered.end() || !it->second.released)
        return;
    // A copy: the handler may change the registrations.
    const Handler handler = it->second.released;
    handler();
}

void GlobalShortcutsPortal::onShortcutsChanged(const QDBusMessage& message)
{
    const QList<QVariant> arguments = message.arguments();
    if (arguments.size() < 2 || m_session.isEmpty() || unwrapPath(arguments.at(0)) != m_session)
        return;
    m_triggers.clear();
    readTriggers(arguments.at(1));
    announce();
}

void GlobalShortcutsPortal::onSessionClosed(const QDBusMessage&)
{
    qCWarning(lcHotkey, "The desktop closed the shortcuts session");
    m_bus.disconnect(kService, m_session, kSessionInterface, QStringLiteral("Closed"), this, SLOT(onSessionClosed(QDBusMessage)));
    m_session.clear();
    m_asked.clear();
    m_pressed.clear();
    m_triggers.clear();
    announce();
}

} // namespace tavrik

#include "GlobalShortcutsPortal.moc"
