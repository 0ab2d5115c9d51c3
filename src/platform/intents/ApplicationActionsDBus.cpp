#include "platform/intents/ApplicationActionsDBus.h"

#include "platform/instance/SingleInstanceDBus.h"

#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>

namespace tavrik {

namespace {

const QString kUnknownAction = QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod");
const QString kInvalidArgs = QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs");
const QString kAccessDenied = QStringLiteral("org.freedesktop.DBus.Error.AccessDenied");
// The reply comes once the action has run; a search reads the database first.
constexpr int kActivateTimeoutMs = 30'000;

// A map inside a variant arrives still marshalled.
QVariant plainValue(const QVariant& value)
{
    if (value.metaType() == QMetaType::fromType<QDBusVariant>())
        return plainValue(value.value<QDBusVariant>().variant());
    if (value.metaType() == QMetaType::fromType<QDBusArgument>())
        return qdbus_cast<QVariantMap>(value.value<QDBusArgument>());
    return value;
}

} // namespace

namespace {

// Checks the caller and hands the request on; the reply goes out when the
// handler responds (with the answer when `answerExpected`).
class Gate {
public:
    Gate(QDBusConnection bus, uid_t allowedUser)
        : m_bus(std::move(bus))
        , m_allowedUser(allowedUser)
    {
    }

    template <class Dispatch>
    void handle(const QString& action, const QVariantList& parameter, const QDBusMessage& message, bool answerExpected,
                Dispatch dispatch) const
    {
        message.setDelayedReply(true);
        const QDBusReply<uint> uid = m_bus.interface() ? m_bus.interface()->serviceUid(message.service()) : QDBusReply<uint>();
        if (!uid.isValid() || uid.value() != m_allowedUser) {
            m_bus.send(message.createErrorReply(kAccessDenied, QStringLiteral("Only the session's user may run actions.")));
            return;
        }
        if (parameter.size() > 1) {
            m_bus.send(message.createErrorReply(kInvalidArgs, QStringLiteral("An action takes at most one parameter.")));
            return;
        }
        const ApplicationActions::Request request{action, parameter.isEmpty() ? QVariant() : plainValue(parameter.first()), answerExpected};
        const QDBusConnection bus = m_bus;
        const bool accepted = dispatch(request, [bus, message, answerExpected](const QString& answer) {
            QDBusConnection(bus).send(answerExpected ? message.createReply(answer) : message.createReply());
        });
        if (!accepted)
            m_bus.send(message.createErrorReply(kUnknownAction, QStringLiteral("No such action: ") + action));
    }

private:
    QDBusConnection m_bus;
    uid_t m_allowedUser;
};

} // namespace

class ApplicationActionsDBus::FreedesktopAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    FreedesktopAdaptor(QObject* exported, ApplicationActionsDBus* owner, uid_t allowedUser, QDBusConnection bus)
        : QDBusAbstractAdaptor(exported)
        , m_owner(owner)
        , m_gate(std::move(bus), allowedUser)
    {
    }

public Q_SLOTS:
    void ActivateAction(const QString& name, const QVariantList& parameter, const QVariantMap&, const QDBusMessage& message)
    {
        m_gate.handle(name, parameter, message, false,
                      [this](const Request& request, Respond respond) { return m_owner->dispatch(request, std::move(respond)); });
    }

private:
    ApplicationActionsDBus* m_owner;
    Gate m_gate;
};

class ApplicationActionsDBus::ActionsAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.tavrik.Tavrik.Actions")
public:
    ActionsAdaptor(QObject* exported, ApplicationActionsDBus* owner, uid_t allowedUser, QDBusConnection bus)
        : QDBusAbstractAdaptor(exported)
        , m_owner(owner)
        , m_gate(std::move(bus), allowedUser)
    {
    }

public Q_SLOTS:
    // The reply is delayed; the returned value is never sent.
    QString Perform(const QString& name, const QVariantList& parameter, const QDBusMessage& message)
    {
        m_gate.handle(name, parameter, message, true,
                      [this](const Request& request, Respond respond) { return m_owner->dispatch(request, std::move(respond)); });
        return {};
    }

private:
    ApplicationActionsDBus* m_owner;
    Gate m_gate;
};

ApplicationActionsDBus::ApplicationActionsDBus(SingleInstanceDBus& instance, uid_t allowedUser)
    : m_freedesktop(new FreedesktopAdaptor(instance.exportedObject(), this, allowedUser, instance.bus()))
    , m_actions(new ActionsAdaptor(instance.exportedObject(), this, allowedUser, instance.bus()))
{
}

ApplicationActionsDBus::~ApplicationActionsDBus()
{
    delete m_freedesktop;
    delete m_actions;
}

bool ApplicationActionsDBus::activateOther(const QDBusConnection& bus, const QString& action)
{
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(SingleInstanceDBus::kServiceName, SingleInstanceDBus::kObjectPath,
                                                       kFreedesktopInterface, QStringLiteral("ActivateAction"));
    call << action << QVariantList() << QVariantMap();
    return QDBusConnection(bus).call(call, QDBus::Block, kActivateTimeoutMs).type() == QDBusMessage::ReplyMessage;
}

} // namespace tavrik

#include "ApplicationActionsDBus.moc"
