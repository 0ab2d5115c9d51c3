#include "platform/notify/NotificationCenterDBus.h"

#include "common/Log.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QPointer>
#include <QVariantMap>

namespace tavrik {

namespace {

constexpr int kExpireDefault = -1; // the server decides how long it shows
constexpr uchar kUrgencyNormal = 1;

QDBusMessage serverCall(const char* method)
{
    return QDBusMessage::createMethodCall(NotificationCenterDBus::kService, NotificationCenterDBus::kPath,
                                          NotificationCenterDBus::kInterface, QLatin1StringView(method));
}

} // namespace

NotificationCenterDBus::NotificationCenterDBus(QDBusConnection bus, QObject* parent)
    : NotificationCenterDBus(std::move(bus), Identity{}, parent)
{
}

NotificationCenterDBus::NotificationCenterDBus(QDBusConnection bus, Identity identity, QObject* parent)
    : NotificationCenter(parent)
    , m_bus(std::move(bus))
    , m_identity(std::move(identity))
{
    if (!m_bus.isConnected())
        return;

    m_watcher = new QDBusServiceWatcher(kService, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& newOwner) { ownerChanged(newOwner); });

    // Matching on the well-known name lets the bus drop most forgeries; the
    // slots still check the sender themselves.
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this, SLOT(onActionInvoked(uint, QString, QDBusMessage)));
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                  SLOT(onNotificationClosed(uint, uint, QDBusMessage)));

    QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                                      QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetNameOwner"));
    ask << QString(kService);
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(ask), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        QDBusPendingReply<QString> reply = *call;
        // A change reported meanwhile is newer than this answer.
        if (m_owner.isEmpty() && reply.isValid())
            m_owner = reply.value();
    });
}

NotificationCenterDBus::~NotificationCenterDBus() = default;

void NotificationCenterDBus::setCategories(const QList<NotificationCategory>& categories)
{
    m_categories.clear();
    for (const NotificationCategory& category : categories)
        m_categories.insert(category.identifier, category.actions);
}

QStringList NotificationCenterDBus::actionList(const std::optional<QString>& category) const
{
    // Uncategorised notifications offer nothing to click: nobody answers them.
    if (!category || !m_categories.contains(*category))
        return {};
    QStringList actions{QString(kDefaultAction), QStringLiteral("Open")};
    for (const NotificationAction& action : m_categories.value(*category))
        actions << action.identifier << action.title;
    return actions;
}

QString NotificationCenterDBus::escapeMarkup(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&':
            escaped += QLatin1StringView("&amp;");
            break;
        case u'<':
            escaped += QLatin1StringView("&lt;");
            break;
        case u'>':
            escaped += QLatin1StringView("&gt;");
            break;
        case u'"':
            escaped += QLatin1StringView("&quot;");
            break;
        case u'\'':
            escaped += QLatin1StringView("&apos;");
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

void NotificationCenterDBus::isAvailable(std::function<void(bool available)> answer)
{
    if (!m_bus.isConnected()) {
        answer(false);
        return;
    }
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(serverCall("GetCapabilities")), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, answer = std::move(answer)](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        QDBusPendingReply<QStringList> reply = *call;
        if (reply.isValid() && reply.reply().service() == m_owner)
            m_capabilities = reply.value();
        answer(reply.isValid());
    });
}

void NotificationCenterDBus::add(const NotificationRequest& request)
{
    if (!m_bus.isConnected())
        return;
    m_queue.push_back(request);
    pump();
}

void NotificationCenterDBus::pump()
{
    if (m_sending || m_queue.empty())
        return;
    m_sending = true;
    if (m_capabilities) {
        sendNotify(m_queue.front());
        return;
    }
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(serverCall("GetCapabilities")), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        QDBusPendingReply<QStringList> reply = *call;
        if (!reply.isValid()) {
            // No server: the request is dropped, as a post never reports failure.
            finishCurrent();
            return;
        }
        m_capabilities = reply.value();
        if (m_owner.isEmpty())
            m_owner = reply.reply().service();
        sendNotify(m_queue.front());
    });
}

void NotificationCenterDBus::sendNotify(const NotificationRequest& request)
{
    const bool markup = m_capabilities && m_capabilities->contains(QString(kBodyMarkup));
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), m_identity.desktopEntry);
    hints.insert(QStringLiteral("sound-name"), m_identity.soundName);
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(kUrgencyNormal));

    QDBusMessage notify = serverCall("Notify");
    notify << m_identity.appName << uint(serverID(request.identifier)) << QString() << request.title
           << (markup ? escapeMarkup(request.body) : request.body) << actionList(request.category) << hints << kExpireDefault;

    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(notify), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        QDBusPendingReply<uint> reply = *call;
        const NotificationRequest request = m_queue.front();
        if (reply.isValid()) {
            const quint32 id = reply.value();
            const quint32 previous = serverID(request.identifier);
            if (previous != 0 && previous != id)
                forget(previous);
            // A server may reuse the id of a notification it closed.
            forget(id);
            m_posted.insert(id, Posted{request, reply.reply().service()});
            m_serverIDs.insert(request.identifier, id);
        } else {
            qCDebug(lcApp, "Notification was not shown: %s", qUtf8Printable(reply.error().name()));
        }
        finishCurrent();
    });
}

void NotificationCenterDBus::finishCurrent()
{
    if (!m_queue.empty())
        m_queue.pop_front();
    m_sending = false;
    pump();
}

void NotificationCenterDBus::ownerChanged(const QString& newOwner)
{
    // Ids belong to the server that issued them; a new server knows none.
    m_owner = newOwner;
    m_capabilities.reset();
    m_posted.clear();
    m_serverIDs.clear();
}

bool NotificationCenterDBus::isFromServer(const Posted& posted, const QDBusMessage& message) const
{
    const QString sender = message.service();
    if (sender.isEmpty() || sender != posted.server)
        return false;
    return m_owner.isEmpty() || sender == m_owner;
}

void NotificationCenterDBus::forget(quint32 id)
{
    const auto found = m_posted.constFind(id);
    if (found == m_posted.constEnd())
        return;
    const QString identifier = found->request.identifier;
    if (m_serverIDs.value(identifier) == id)
        m_serverIDs.remove(identifier);
    m_posted.erase(found);
}

void NotificationCenterDBus::onActionInvoked(uint id, const QString& action, const QDBusMessage& message)
{
    const auto found = m_posted.constFind(id);
    if (found == m_posted.constEnd() || !isFromServer(*found, message))
        return;
    const NotificationRequest& request = found->request;
    bool offered = action == kDefaultAction && request.category && m_categories.contains(*request.category);
    if (!offered && request.category) {
        for (const NotificationAction& candidate : m_categories.value(*request.category))
            offered = offered || candidate.identifier == action;
    }
    if (!offered)
        return;
    emit responseReceived(NotificationResponse{request.identifier, request.category, action, request.userInfo});
}

void NotificationCenterDBus::onNotificationClosed(uint id, uint, const QDBusMessage& message)
{
    const auto found = m_posted.constFind(id);
    if (found == m_posted.constEnd() || !isFromServer(*found, message))
        return;
    forget(id);
}

} // namespace tavrik
