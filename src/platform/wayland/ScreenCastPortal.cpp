#include "platform/wayland/ScreenCastPortal.h"

#include "platform/wayland/PortalNames.h"

#include "common/Clock.h"
#include "common/Log.h"
#include "platform/secrets/SecretStore.h"

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QEventLoop>
#include <QRandomGenerator>

#include <fcntl.h>

namespace tavrik {

namespace {

using portal::kPath;
using portal::kRequestInterface;
using portal::kService;
using portal::kSessionInterface;
const QString kInterface = QStringLiteral("org.freedesktop.portal.ScreenCast");
constexpr int kCallTimeoutMs = 30'000; // a method's own reply, not the user's answer

constexpr uint kMonitor = 1;
constexpr uint kCursorHidden = 1;
constexpr uint kCursorEmbedded = 2;
constexpr uint kPersistUntilRevoked = 2;
constexpr uint kFirstPersistentVersion = 4;

const char* const kNoPortal = "The desktop offers no screen sharing portal.";
const char* const kNoMonitors = "The desktop's screen sharing offers no screens.";
const char* const kFailed = "The desktop's screen sharing did not start.";
const char* const kNoAnswer = "The desktop did not answer the screen sharing request.";
const char* const kCancelled = "Screen sharing was stopped before the desktop answered.";
const char* const kRefused = "Screen recording was not allowed: the desktop's screen sharing dialog was cancelled or refused.";
const char* const kChoiceRefused =
    "The desktop no longer accepts the saved screen choice. Choose the screens again to allow screen recording.";
const char* const kNothingShared = "The desktop shared no screen.";
const char* const kSessionEnded = "The desktop ended screen sharing.";
const char* const kStillAsking = "The desktop is still asking which screens to share.";

ScreenCastError failure(const char* sentence)
{
    return ScreenCastError(ScreenCastError::Kind::failed, QString::fromUtf8(sentence));
}

// Variants inside a demarshalled a{sv} arrive as QDBusArgument when they are
// structures or arrays.
std::optional<QPoint> pairOf(const QVariant& value)
{
    if (!value.canConvert<QDBusArgument>())
        return std::nullopt;
    const QDBusArgument argument = value.value<QDBusArgument>();
    if (argument.currentType() != QDBusArgument::StructureType)
        return std::nullopt;
    int a = 0;
    int b = 0;
    argument.beginStructure();
    argument >> a >> b;
    argument.endStructure();
    return QPoint(a, b);
}

std::vector<ScreenCastStream> streamsOf(const QVariant& value)
{
    std::vector<ScreenCastStream> result;
    if (!value.canConvert<QDBusArgument>())
        return result;
    const QDBusArgument argument = value.value<QDBusArgument>();
    if (argument.currentType() != QDBusArgument::ArrayType)
        return result;
    argument.beginArray();
    while (!argument.atEnd()) {
        ScreenCastStream stream;
        QVariantMap properties;
        argument.beginStructure();
        argument >> stream.nodeId >> properties;
        argument.endStructure();
        stream.position = pairOf(properties.value(QStringLiteral("position")));
        if (const std::optional<QPoint> size = pairOf(properties.value(QStringLiteral("size"))))
            stream.size = QSize(size->x(), size->y());
        stream.sourceType = properties.value(QStringLiteral("source_type"), kMonitor).toUInt();
        result.push_back(stream);
    }
    argument.endArray();
    return result;
}

} // namespace

const QString ScreenCastPortal::kTokenAccount = QStringLiteral("screencast-restore-token");

ScreenCastPortal::ScreenCastPortal(SecretStore& secrets, Clock& clock, QDBusConnection bus, QObject* parent)
    : QObject(parent)
    , m_secrets(secrets)
    , m_clock(clock)
    , m_bus(std::move(bus))
{
}

ScreenCastPortal::~ScreenCastPortal()
{
    cancel();
    close();
}

QVariant ScreenCastPortal::property(const QString& name)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << kInterface << name;
    const QDBusMessage reply = m_bus.call(call, QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().constFirst().value<QDBusVariant>().variant();
}

ScreenCastPortal::Answer ScreenCastPortal::request(const QString& method, QList<QVariant> arguments, QVariantMap options)
{
    const QString token =
        QStringLiteral("tavrik%1_%2").arg(++m_serial).arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
    options.insert(QStringLiteral("handle_token"), token);
    m_requestPath = portal::requestPath(m_bus, token);
    m_answer.reset();
    m_cancelled = false;
    // Before the call: the answer may come before the call's own reply.
    const auto subscribe = [this](const QString& path) {
        m_bus.connect(kService, path, kRequestInterface, QStringLiteral("Response"), this, SLOT(onResponse(QDBusMessage)));
    };
    const auto unsubscribe = [this](const QString& path) {
        m_bus.disconnect(kService, path, kRequestInterface, QStringLiteral("Response"), this, SLOT(onResponse(QDBusMessage)));
    };
    const QString expected = m_requestPath;
    subscribe(expected);

    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
    arguments.append(options);
    call.setArguments(arguments);
    const QDBusMessage reply = m_bus.call(call, QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        unsubscribe(expected);
        m_requestPath.clear();
        qCWarning(lcCapture, "The screen cast portal refused %s: %s", qUtf8Printable(method), qUtf8Printable(reply.errorName()));
        throw failure(reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ? kNoPortal : kFailed);
    }
    // Portals older than the token scheme choose the path themselves.
    const QString handle = reply.arguments().constFirst().value<QDBusObjectPath>().path();
    if (!handle.isEmpty() && handle != expected) {
        subscribe(handle);
        m_requestPath = handle;
    }

    bool timedOut = false;
    QEventLoop loop;
    m_wake = [&loop] { loop.quit(); };
    TimerHandle deadline = m_clock.schedule(kAnswerBound, [&] {
        timedOut = true;
        loop.quit();
    });
    while (!m_answer && !m_cancelled && !timedOut)
        loop.exec();
    m_wake = nullptr;
    deadline.cancel();
    unsubscribe(expected);
    if (handle != expected)
        unsubscribe(handle);
    const QString path = std::exchange(m_requestPath, {});

    if (m_answer)
        return *std::exchange(m_answer, std::nullopt);
    // Withdraws the dialog the desktop may still show.
    m_bus.send(QDBusMessage::createMethodCall(kService, path, kRequestInterface, QStringLiteral("Close")));
    throw failure(m_cancelled ? kCancelled : kNoAnswer);
}

void ScreenCastPortal::onResponse(const QDBusMessage& message)
{
    if (m_requestPath.isEmpty() || message.path() != m_requestPath)
        return;
    const QList<QVariant> arguments = message.arguments();
    Answer answer;
    answer.code = arguments.value(0, 2u).toUInt();
    answer.results = qdbus_cast<QVariantMap>(arguments.value(1));
    m_answer = std::move(answer);
    if (m_wake)
        m_wake();
}

void ScreenCastPortal::onSessionClosed(const QDBusMessage& message)
{
    if (!m_open || message.path() != m_session)
        return;
    qCInfo(lcCapture, "The desktop closed the screen cast session");
    m_bus.disconnect(kService, m_session, kSessionInterface, QStringLiteral("Closed"), this, SLOT(onSessionClosed(QDBusMessage)));
    m_open = false;
    m_session.clear();
    m_streams.clear();
    if (m_closedHandler)
        m_closedHandler(QString::fromUtf8(kSessionEnded));
}

void ScreenCastPortal::open(bool multiple)
{
    // The nested wait lets the event loop run; whatever it starts must not
    // open a second session over the first.
    if (m_opening)
        throw failure(kStillAsking);
    if (m_open && m_multiple == multiple)
        return;
    close();
    m_opening = true;
    try {
        openSession(multiple);
    } catch (...) {
        m_opening = false;
        throw;
    }
    m_opening = false;
}

void ScreenCastPortal::openSession(bool multiple)
{
    const QVariant versionValue = property(QStringLiteral("version"));
    if (!versionValue.isValid())
        throw failure(kNoPortal);
    const uint version = versionValue.toUInt();
    if (!(property(QStringLiteral("AvailableSourceTypes")).toUInt() & kMonitor))
        throw failure(kNoMonitors);
    const uint cursorModes = property(QStringLiteral("AvailableCursorModes")).toUInt();
    const bool persists = version >= kFirstPersistentVersion;

    std::optional<SecureBytes> saved;
    if (persists) {
        SecretStore::ReadResult stored = m_secrets.read(m_options.tokenAccount);
        if (stored.status.isOk() && stored.bytes && !stored.bytes->empty())
            saved = std::move(stored.bytes);
        else if (stored.status.code == SecretStatus::Code::noService)
            qCWarning(lcCapture, "The saved screen choice cannot be read (%d); the desktop will ask", stored.status.detail);
        m_tokenKnown = saved ? 1 : 0;
    }

    QVariantMap sessionOptions;
    sessionOptions.insert(QStringLiteral("session_handle_token"),
                          QStringLiteral("tavrik%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
    const Answer created = request(QStringLiteral("CreateSession"), {}, sessionOptions);
    if (created.code != 0)
        throw failure(kFailed);
    m_session = created.results.value(QStringLiteral("session_handle")).toString();
    if (m_session.isEmpty())
        throw failure(kFailed);
    m_bus.connect(kService, m_session, kSessionInterface, QStringLiteral("Closed"), this, SLOT(onSessionClosed(QDBusMessage)));
    m_open = true; // so close() ends it should a step below fail
    m_multiple = multiple;

    try {
        QVariantMap select;
        select.insert(QStringLiteral("types"), kMonitor);
        select.insert(QStringLiteral("multiple"), multiple);
        // A recording shows the pointer where the desktop draws it in;
        // otherwise never the pointer in the picture: hidden where offered,
        // else the least there is.
        if (m_options.showsPointer && (cursorModes & kCursorEmbedded))
            select.insert(QStringLiteral("cursor_mode"), kCursorEmbedded);
        else if (cursorModes & kCursorHidden)
            select.insert(QStringLiteral("cursor_mode"), kCursorHidden);
        else if (cursorModes != 0)
            select.insert(QStringLiteral("cursor_mode"), cursorModes & -cursorModes);
        if (persists) {
            select.insert(QStringLiteral("persist_mode"), kPersistUntilRevoked);
            if (saved)
                select.insert(QStringLiteral("restore_token"),
                              QString::fromUtf8(reinterpret_cast<const char*>(saved->data()), qsizetype(saved->size())));
        }
        const QDBusObjectPath session(m_session);
        const Answer selected = request(QStringLiteral("SelectSources"), {QVariant::fromValue(session)}, select);
        Answer started;
        if (selected.code == 0)
            started = request(QStringLiteral("Start"), {QVariant::fromValue(session), QString()}, {});
        const uint code = selected.code != 0 ? selected.code : started.code;
        if (code != 0) {
            // 1: the user cancelled; 2: anything else, a turned-down token included.
            if (saved)
                dropToken();
            m_refused = true;
            qCInfo(lcPermissions, "The desktop did not allow screen recording (answer %u%s)", code, saved ? ", with the saved choice" : "");
            throw ScreenCastError(ScreenCastError::Kind::permissionNotGranted, QString::fromUtf8(saved ? kChoiceRefused : kRefused));
        }
        m_refused = false;
        m_streams = streamsOf(started.results.value(QStringLiteral("streams")));
        if (persists) {
            // Each start hands out a new token and uses up the one sent.
            const QString token = started.results.value(QStringLiteral("restore_token")).toString();
            if (!token.isEmpty())
                storeToken(token);
            else if (saved)
                dropToken();
        }
        if (m_streams.empty())
            throw failure(kNothingShared);
    } catch (const ScreenCastError&) {
        close();
        throw;
    }
}

void ScreenCastPortal::storeToken(const QVariant& token)
{
    const SecureBytes bytes = SecureBytes::fromByteArray(token.toString().toUtf8());
    const SecretStatus status = m_secrets.replace(m_options.tokenAccount, QStringLiteral("Tavrik ") + m_options.tokenAccount, bytes);
    if (!status.isOk()) {
        // The session works; only the next start asks again.
        qCWarning(lcCapture, "The screen choice could not be saved (%d)", status.detail);
        return;
    }
    m_tokenKnown = 1;
}

void ScreenCastPortal::dropToken()
{
    const SecretStatus status = m_secrets.remove(m_options.tokenAccount);
    if (!status.isOk() && status.code != SecretStatus::Code::itemNotFound)
        qCWarning(lcCapture, "The saved screen choice could not be removed (%d)", status.detail);
    m_tokenKnown = 0;
}

int ScreenCastPortal::openPipeWireRemote()
{
    if (!m_open)
        throw failure(kSessionEnded);
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("OpenPipeWireRemote"));
    call << QVariant::fromValue(QDBusObjectPath(m_session)) << QVariantMap();
    const QDBusMessage reply = m_bus.call(call, QDBus::Block, kCallTimeoutMs);
    const QDBusUnixFileDescriptor remote = reply.type() == QDBusMessage::ReplyMessage
        ? reply.arguments().value(0).value<QDBusUnixFileDescriptor>()
        : QDBusUnixFileDescriptor();
    if (!remote.isValid()) {
        qCWarning(lcCapture, "No PipeWire connection from the screen cast portal: %s", qUtf8Printable(reply.errorName()));
        throw failure(kFailed);
    }
    // The message's copy closes with it.
    const int fd = ::fcntl(remote.fileDescriptor(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        throw failure(kFailed);
    return fd;
}

void ScreenCastPortal::close()
{
    if (m_session.isEmpty())
        return;
    m_bus.disconnect(kService, m_session, kSessionInterface, QStringLiteral("Closed"), this, SLOT(onSessionClosed(QDBusMessage)));
    m_bus.send(QDBusMessage::createMethodCall(kService, m_session, kSessionInterface, QStringLiteral("Close")));
    m_session.clear();
    m_streams.clear();
    m_open = false;
}

void ScreenCastPortal::cancel()
{
    if (m_requestPath.isEmpty())
        return;
    m_cancelled = true;
    if (m_wake)
        m_wake();
}

void ScreenCastPortal::forgetSelection()
{
    dropToken();
    m_refused = false;
    close();
}

bool ScreenCastPortal::hasSavedChoice()
{
    int known = m_tokenKnown;
    if (known < 0) {
        const SecretStore::ReadResult stored = m_secrets.read(m_options.tokenAccount);
        known = stored.status.isOk() && stored.bytes && !stored.bytes->empty() ? 1 : 0;
        m_tokenKnown = known;
    }
    return known == 1;
}

} // namespace tavrik
