#include "platform/wayland/AccessibleFrontWindow.h"

#include "common/Log.h"
#include "platform/atspi/AccessibilityAtspi.h"
#include "platform/identity/AppIdentity.h"

#include <atspi/atspi-constants.h>

#include <QDBusArgument>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QFile>
#include <QTimer>

#include <atomic>

namespace tavrik {

namespace {

const QString kRegistry = QStringLiteral("org.a11y.atspi.Registry");
const QString kRootPath = QStringLiteral("/org/a11y/atspi/accessible/root");
const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
constexpr int kBusAddressTimeoutMs = 1000;
// Applications with more top-levels than this are not searched further.
constexpr int kMaxFramesPerApp = 64;
// The pid and identity of an application are kept per bus name; the table is
// dropped when it grows past this (applications come and go).
constexpr int kMaxKnownApps = 256;

// The events the toolkits must send; they send only what somebody registered.
const char* const kEvents[] = {"window:activate", "window:deactivate", "object:state-changed:active", "object:state-changed:focused",
                               "focus:"};

std::atomic<int> connectionCounter{0};

QVariant unwrapped(QVariant value)
{
    while (value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

} // namespace

AccessibleFrontWindow::AccessibleFrontWindow(std::shared_ptr<const AppIdentity> identity, QString busAddress, Clock& clock,
                                             QObject* parent)
    : QObject(parent)
    , m_identity(identity ? std::move(identity) : std::make_shared<const AppIdentity>())
    , m_busAddress(std::move(busAddress))
    , m_clock(clock)
    , m_connectionName(QStringLiteral("tavrik-a11y-front-%1").arg(++connectionCounter))
{
}

AccessibleFrontWindow::~AccessibleFrontWindow()
{
    if (m_bus)
        QDBusConnection::disconnectFromBus(m_connectionName);
}

QString AccessibleFrontWindow::accessibilityBusAddress()
{
    // As libatspi looks for it.
    if (const QByteArray fromEnvironment = qgetenv("AT_SPI_BUS_ADDRESS"); !fromEnvironment.isEmpty())
        return QString::fromUtf8(fromEnvironment);
    const QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                             QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, kBusAddressTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().constFirst().toString();
}

bool AccessibleFrontWindow::start()
{
    if (m_started)
        return m_bus.has_value();
    m_started = true;
    const QString address = m_busAddress.isEmpty() ? accessibilityBusAddress() : m_busAddress;
    if (address.isEmpty()) {
        qCWarning(lcCapture, "No accessibility bus: the front window of this Wayland session is unknown");
        return false;
    }
    QDBusConnection bus = QDBusConnection::connectToBus(address, m_connectionName);
    if (!bus.isConnected()) {
        qCWarning(lcCapture, "The accessibility bus cannot be reached: the front window of this Wayland session is unknown");
        QDBusConnection::disconnectFromBus(m_connectionName);
        return false;
    }
    m_bus = bus;
    // Subscribed before the search, so a change during it is not lost.
    bus.connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Window"), QStringLiteral("Activate"), this,
                SLOT(onWindowEvent(QDBusMessage)));
    bus.connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Window"), QStringLiteral("Deactivate"), this,
                SLOT(onWindowEvent(QDBusMessage)));
    // Matched by detail on the bus: other listeners may have every state change sent.
    for (const QString& detail : {QStringLiteral("active"), QStringLiteral("focused")})
        bus.connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Object"), QStringLiteral("StateChanged"), {detail},
                    QString(), this, SLOT(onStateChanged(QDBusMessage)));
    bus.connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Focus"), QStringLiteral("Focus"), this,
                SLOT(onFocus(QDBusMessage)));
    // The registry announces each application that joins, unasked.
    bus.connect(kRegistry, kRootPath, QStringLiteral("org.a11y.atspi.Event.Object"), QStringLiteral("ChildrenChanged"),
                {QStringLiteral("add")}, QString(), this, SLOT(onChildrenChanged(QDBusMessage)));
    registerEvents();
    searchDesktop(0);
    return true;
}

void AccessibleFrontWindow::searchDesktop(std::size_t attempt)
{
    bool answered = true;
    std::size_t applications = 0;
    if (std::optional<Frame> frame = scanDesktop(&answered, &applications)) {
        if (attempt > 0)
            qCInfo(lcCapture, "The front window was found on the accessibility bus after %zu tries", attempt + 1);
        setFront(std::move(frame));
        return;
    }
    if (answered) {
        if (attempt == 0)
            qCInfo(lcCapture, "None of the %zu accessible applications has an active window at start", applications);
        return;
    }
    if (attempt == 0)
        qCInfo(lcCapture, "Some accessible applications did not answer in time: the front window is looked for again");
    if (attempt >= std::size(kSearchAgainDelays)) {
        qCInfo(lcCapture, "Some accessible applications did not answer: the front window is unknown until the focus moves");
        return;
    }
    m_searchAgain = m_clock.schedule(kSearchAgainDelays[attempt], [this, attempt] {
        // An event may have told the front meanwhile.
        if (!front())
            searchDesktop(attempt + 1);
    });
}

void AccessibleFrontWindow::registerEvents()
{
    for (const char* event : kEvents) {
        QDBusMessage call = QDBusMessage::createMethodCall(kRegistry, QStringLiteral("/org/a11y/atspi/registry"),
                                                           QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("RegisterEvent"));
        call << QString::fromLatin1(event);
        // Nothing waits for the answer: the registry tells the toolkits.
        m_bus->asyncCall(call, kCallTimeoutMs);
    }
}

QDBusMessage AccessibleFrontWindow::ask(const QDBusMessage& call, bool* answered) const
{
    const QDBusMessage reply = m_bus->call(call, QDBus::Block, kCallTimeoutMs);
    // No answer in time, as against an error the application sent (it has
    // gone, it has no such object): only the first is worth asking again.
    if (answered && reply.type() == QDBusMessage::ErrorMessage) {
        const QDBusError::ErrorType type = QDBusError(reply).type();
        if (type == QDBusError::NoReply || type == QDBusError::Timeout || type == QDBusError::TimedOut)
            *answered = false;
    }
    return reply;
}

std::optional<AccessibleFrontWindow::Frame> AccessibleFrontWindow::front() const
{
    std::lock_guard lock(m_mutex);
    return m_front;
}

void AccessibleFrontWindow::setFront(std::optional<Frame> frame)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_front == frame)
            return;
        m_front = std::move(frame);
    }
    // A focus move arrives as several events (the old frame deactivated, the
    // new one activated, a widget focused): the listener hears of it once.
    if (m_notifyQueued)
        return;
    m_notifyQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_notifyQueued = false;
        emit frontChanged();
    });
}

void AccessibleFrontWindow::onWindowEvent(const QDBusMessage& message)
{
    if (message.member() == u"Activate") {
        setFront(frameAt(message.service(), message.path()));
        return;
    }
    const std::optional<Frame> current = front();
    if (current && current->busName == message.service() && current->path == message.path())
        setFront(std::nullopt);
}

void AccessibleFrontWindow::onStateChanged(const QDBusMessage& message)
{
    const QList<QVariant> arguments = message.arguments();
    if (arguments.size() < 2)
        return;
    const QString detail = arguments.at(0).toString();
    const bool set = arguments.at(1).toInt() != 0;
    if (detail == u"focused") {
        if (set)
            onFocus(message);
        return;
    }
    if (detail != u"active")
        return;
    if (set) {
        if (isTopLevel(message.service(), message.path()))
            setFront(frameAt(message.service(), message.path()));
        return;
    }
    const std::optional<Frame> current = front();
    if (current && current->busName == message.service() && current->path == message.path())
        setFront(std::nullopt);
}

void AccessibleFrontWindow::onChildrenChanged(const QDBusMessage& message)
{
    // A toolkit that joins after the desktop activated its window sends no
    // event for it; once something is in front, its own events will do.
    const QList<QVariant> arguments = message.arguments();
    if (front() || arguments.size() < 4)
        return;
    const QDBusArgument reference = unwrapped(arguments.at(3)).value<QDBusArgument>();
    QString busName;
    QDBusObjectPath path;
    reference.beginStructure();
    reference >> busName >> path;
    reference.endStructure();
    if (std::optional<Frame> frame = activeFrameOf(busName, path.path()))
        setFront(std::move(frame));
}

void AccessibleFrontWindow::onFocus(const QDBusMessage& message)
{
    // Focus inside the application already in front says nothing new;
    // elsewhere, that application's active frame has come forward.
    const std::optional<Frame> current = front();
    if (current && current->busName == message.service())
        return;
    if (std::optional<Frame> frame = activeFrameOf(message.service(), kRootPath))
        setFront(std::move(frame));
}

std::optional<AccessibleFrontWindow::Frame> AccessibleFrontWindow::scanDesktop(bool* answered, std::size_t* applications)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kRegistry, kRootPath, kAccessible, QStringLiteral("GetChildren"));
    const QDBusMessage reply = ask(call, answered);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    std::vector<std::pair<QString, QString>> apps;
    const QDBusArgument list = reply.arguments().constFirst().value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        QString busName;
        QDBusObjectPath path;
        list.beginStructure();
        list >> busName >> path;
        list.endStructure();
        apps.emplace_back(busName, path.path());
    }
    list.endArray();
    if (applications)
        *applications = apps.size();
    for (const auto& [busName, path] : apps) {
        if (std::optional<Frame> frame = activeFrameOf(busName, path, answered))
            return frame;
    }
    return std::nullopt;
}

std::optional<AccessibleFrontWindow::Frame> AccessibleFrontWindow::activeFrameOf(const QString& busName, const QString& appPath,
                                                                                   bool* answered)
{
    if (busName.isEmpty() || !m_bus)
        return std::nullopt;
    QDBusMessage call = QDBusMessage::createMethodCall(busName, appPath, kAccessible, QStringLiteral("GetChildren"));
    const QDBusMessage reply = ask(call, answered);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    std::vector<QString> frames;
    const QDBusArgument list = reply.arguments().constFirst().value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        QString childBus;
        QDBusObjectPath path;
        list.beginStructure();
        list >> childBus >> path;
        list.endStructure();
        if (childBus == busName && int(frames.size()) < kMaxFramesPerApp)
            frames.push_back(path.path());
    }
    list.endArray();
    for (const QString& path : frames) {
        const std::optional<quint64> set = states(busName, path, answered);
        // The application's children are its top-levels, whatever their role
        // (a plain Qt widget window says "filler").
        if (set && (*set & (quint64(1) << ATSPI_STATE_ACTIVE)))
            return frameAt(busName, path);
    }
    return std::nullopt;
}

AccessibleFrontWindow::Frame AccessibleFrontWindow::frameAt(const QString& busName, const QString& path)
{
    const AppInfo app = appInfo(busName);
    return Frame{busName, path, app.pid, app.appID, app.appName};
}

AccessibleFrontWindow::AppInfo AccessibleFrontWindow::appInfo(const QString& busName)
{
    if (auto it = m_apps.constFind(busName); it != m_apps.constEnd())
        return *it;
    AppInfo info;
    // The bus daemon answers this itself, so a frozen application cannot stall it.
    QDBusMessage pidCall =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"));
    pidCall << busName;
    bool complete = true;
    const QDBusMessage pidReply = ask(pidCall, &complete);
    if (pidReply.type() == QDBusMessage::ReplyMessage && !pidReply.arguments().isEmpty())
        info.pid = qint64(pidReply.arguments().constFirst().toUInt());
    // The application's accessible name is the toolkit's program name, the
    // nearest thing to X11's WM_CLASS that Wayland leaves us.
    QDBusMessage nameCall = QDBusMessage::createMethodCall(busName, kRootPath, kProperties, QStringLiteral("Get"));
    nameCall << kAccessible << QStringLiteral("Name");
    const QDBusMessage nameReply = ask(nameCall, &complete);
    WindowIdentityHints hints;
    if (nameReply.type() == QDBusMessage::ReplyMessage && !nameReply.arguments().isEmpty()) {
        hints.wmClassInstance = unwrapped(nameReply.arguments().constFirst()).toString();
        hints.wmClassClass = hints.wmClassInstance;
    }
    hints.pid = info.pid;
    if (info.pid > 0)
        hints.executablePath = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(info.pid));
    info.appID = m_identity->appID(hints);
    info.appName = info.appID.isEmpty() ? QString() : m_identity->appName(info.appID, hints);
    // A bus name is never reused, so what it tells holds while it lives; an
    // application too busy to answer is asked again next time.
    if (!complete)
        return info;
    if (m_apps.size() >= kMaxKnownApps)
        m_apps.clear();
    m_apps.insert(busName, info);
    return info;
}

std::optional<quint64> AccessibleFrontWindow::states(const QString& busName, const QString& path, bool* answered) const
{
    QDBusMessage call = QDBusMessage::createMethodCall(busName, path, kAccessible, QStringLiteral("GetState"));
    const QDBusMessage reply = ask(call, answered);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    QList<uint> words;
    reply.arguments().constFirst().value<QDBusArgument>() >> words;
    quint64 set = 0;
    for (int i = 0; i < words.size() && i < 2; ++i)
        set |= quint64(words.at(i)) << (32 * i);
    return set;
}

bool AccessibleFrontWindow::isTopLevel(const QString& busName, const QString& path) const
{
    QDBusMessage roleCall = QDBusMessage::createMethodCall(busName, path, kAccessible, QStringLiteral("GetRole"));
    const QDBusMessage role = ask(roleCall);
    if (role.type() == QDBusMessage::ReplyMessage && !role.arguments().isEmpty()
        && AccessibilityAtspi::roleOf(int(role.arguments().constFirst().toUInt())) == AccessibleRole::window)
        return true;
    // Other roles count when the element hangs right below its application.
    QDBusMessage parentCall = QDBusMessage::createMethodCall(busName, path, kProperties, QStringLiteral("Get"));
    parentCall << kAccessible << QStringLiteral("Parent");
    const QDBusMessage parent = ask(parentCall);
    if (parent.type() != QDBusMessage::ReplyMessage || parent.arguments().isEmpty())
        return false;
    const QDBusArgument reference = unwrapped(parent.arguments().constFirst()).value<QDBusArgument>();
    QString parentBus;
    QDBusObjectPath parentPath;
    reference.beginStructure();
    reference >> parentBus >> parentPath;
    reference.endStructure();
    return parentPath.path() == kRootPath;
}

QString AccessibleFrontWindow::title(const Frame& frame) const
{
    if (!m_bus)
        return {};
    QDBusMessage call = QDBusMessage::createMethodCall(frame.busName, frame.path, kProperties, QStringLiteral("Get"));
    call << kAccessible << QStringLiteral("Name");
    const QDBusMessage reply = ask(call);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return unwrapped(reply.arguments().constFirst()).toString();
}

std::optional<QRect> AccessibleFrontWindow::extents(const Frame& frame) const
{
    if (!m_bus)
        return std::nullopt;
    QDBusMessage call =
        QDBusMessage::createMethodCall(frame.busName, frame.path, QStringLiteral("org.a11y.atspi.Component"), QStringLiteral("GetExtents"));
    call << uint(ATSPI_COORD_TYPE_SCREEN);
    const QDBusMessage reply = ask(call);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    int x = 0, y = 0, width = 0, height = 0;
    const QDBusArgument box = reply.arguments().constFirst().value<QDBusArgument>();
    box.beginStructure();
    box >> x >> y >> width >> height;
    box.endStructure();
    return QRect(x, y, width, height);
}

QRect AccessibleFrontWindow::boundsOnDisplay(const std::optional<QRect>& extents, const QRect& display)
{
    if (!extents || extents->isEmpty() || display.isEmpty())
        return display;
    if (extents->topLeft() == QPoint(0, 0) || !display.contains(*extents))
        return display;
    return *extents;
}

} // namespace tavrik
