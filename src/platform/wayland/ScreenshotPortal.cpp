#include "platform/wayland/ScreenshotPortal.h"

#include "platform/wayland/PortalNames.h"

#include "common/Log.h"
#include "platform/desktop/ScreenSource.h"

#include <QDBusArgument>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QObject>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QThread>
#include <QUrl>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrik {

namespace {

using portal::kPath;
using portal::kRequestInterface;
using portal::kService;
const QString kInterface = QStringLiteral("org.freedesktop.portal.Screenshot");

const char* const kNoPortal = "This desktop offers no screenshots.";
const char* const kRefused = "The desktop refused the screenshot. Allow Tavrik to take screenshots in the desktop's privacy settings.";
const char* const kNoAnswer = "The desktop did not answer the request for a screenshot.";
const char* const kUnreadable = "The desktop's screenshot could not be read.";

QVariantMap toMap(const QVariant& value)
{
    if (value.metaType() == QMetaType::fromType<QDBusArgument>())
        return qdbus_cast<QVariantMap>(value.value<QDBusArgument>());
    return value.toMap();
}

// The file's bytes, refused when it is not a regular file of ours: the
// portal's file may sit in a shared temporary folder.
std::optional<QByteArray> readOwnFile(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    std::optional<QByteArray> bytes;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::getuid() && info.st_size <= ScreenshotPortal::kMaxFileBytes) {
        QByteArray data(qsizetype(info.st_size), Qt::Uninitialized);
        qsizetype done = 0;
        while (done < data.size()) {
            const ssize_t n = ::read(fd, data.data() + done, std::size_t(data.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += n;
        }
        if (done == data.size())
            bytes = std::move(data);
    }
    ::close(fd);
    return bytes;
}

bool inTemporaryFolder(const QString& path)
{
    const QString folder = QFileInfo(path).absolutePath();
    QStringList temporary{QDir::tempPath(), QStringLiteral("/tmp")};
    if (const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR"); !runtime.isEmpty())
        temporary << QFile::decodeName(runtime);
    for (const QString& place : temporary) {
        if (folder == place || folder.startsWith(place + QLatin1Char('/')))
            return true;
    }
    return false;
}

PixelBufferPtr toPixels(const QImage& image)
{
    // RGB32 is 0xffRRGGBB per pixel: blue first in memory on this machine,
    // with an opaque fourth byte.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    auto buffer = std::make_shared<PixelBuffer>(rgb.width(), rgb.height(), PixelFormat::bgra);
    for (int y = 0; y < rgb.height(); ++y)
        std::memcpy(buffer->row(y), rgb.constScanLine(y), std::size_t(rgb.width()) * 4);
    return buffer;
}

QString ownConnectionName()
{
    static std::atomic<int> next{0};
    return QStringLiteral("com.tavrik.Tavrik.screenshot-portal-%1").arg(++next);
}

} // namespace

// Lives on the listener thread; the bus delivers Response there.
class ScreenshotResponseListener : public QObject {
    Q_OBJECT
public:
    // Under the request mutex of the portal.
    void expect(const QString& path)
    {
        std::lock_guard lock(m_mutex);
        m_paths = {path};
        m_answer.reset();
    }
    void alsoExpect(const QString& path)
    {
        std::lock_guard lock(m_mutex);
        m_paths << path;
    }
    std::optional<QDBusMessage> wait(std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(m_mutex);
        m_arrived.wait_for(lock, timeout, [&] { return m_answer.has_value(); });
        return m_answer;
    }

public slots:
    // Public, taking the message: the bus delivers signals only to public
    // slots, and hands the a{sv} over as it came.
    void onResponse(const QDBusMessage& message)
    {
        std::lock_guard lock(m_mutex);
        if (!m_paths.contains(message.path()) || m_answer)
            return;
        m_answer = message;
        m_arrived.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    QStringList m_paths;
    std::optional<QDBusMessage> m_answer;
};

struct ScreenshotPortal::Impl {
    QDBusConnection bus{QString()};
    std::chrono::milliseconds timeout;
    std::mutex request; // one request at a time
    QThread thread;
    ScreenshotResponseListener* listener = nullptr; // deleted on its thread when it ends
    quint64 counter = 0;
    QString ownConnection; // disconnected with us

    bool subscribe(const QString& path)
    {
        return bus.connect(kService, path, kRequestInterface, QStringLiteral("Response"), listener, SLOT(onResponse(QDBusMessage)));
    }
    void unsubscribe(const QString& path)
    {
        bus.disconnect(kService, path, kRequestInterface, QStringLiteral("Response"), listener, SLOT(onResponse(QDBusMessage)));
    }
};

ScreenshotPortal::ScreenshotPortal(std::chrono::milliseconds timeout)
    : ScreenshotPortal(QDBusConnection::connectToBus(QDBusConnection::SessionBus, ownConnectionName()), timeout)
{
    m_impl->ownConnection = m_impl->bus.name();
}

ScreenshotPortal::ScreenshotPortal(QDBusConnection bus, std::chrono::milliseconds timeout)
    : m_impl(std::make_unique<Impl>())
{
    m_impl->bus = std::move(bus);
    m_impl->timeout = timeout;
    m_impl->thread.setObjectName(QStringLiteral("com.tavrik.Tavrik.screenshot-portal"));
    m_impl->listener = new ScreenshotResponseListener;
    m_impl->listener->moveToThread(&m_impl->thread);
    QObject::connect(&m_impl->thread, &QThread::finished, m_impl->listener, &QObject::deleteLater);
    m_impl->thread.start();
}

ScreenshotPortal::~ScreenshotPortal()
{
    m_impl->thread.quit();
    m_impl->thread.wait();
    if (!m_impl->ownConnection.isEmpty())
        QDBusConnection::disconnectFromBus(m_impl->ownConnection);
}

PixelBufferPtr ScreenshotPortal::take()
{
    std::lock_guard lock(m_impl->request);
    Impl& d = *m_impl;
    if (!d.bus.isConnected())
        throw ScreenCaptureError(kNoPortal);

    // The portal names the request after our unique name and this token, so
    // the answer is listened for before it can be sent.
    const QString token =
        QStringLiteral("tavrik_shot_%1_%2").arg(++d.counter).arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
    const QString expected = portal::requestPath(d.bus, token);
    d.listener->expect(expected);
    if (!d.subscribe(expected))
        throw ScreenCaptureError(kNoPortal);
    QStringList subscribed{expected};
    const auto cleanup = qScopeGuard([&] {
        for (const QString& path : subscribed)
            d.unsubscribe(path);
    });

    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Screenshot"));
    call << QString() << QVariantMap{{QStringLiteral("handle_token"), token}, {QStringLiteral("interactive"), false}};
    const QDBusMessage reply = d.bus.call(call, QDBus::Block, int(d.timeout.count()));
    if (reply.type() != QDBusMessage::ReplyMessage) {
        const QString error = reply.errorName();
        qCWarning(lcCapture) << "screenshot portal call failed:" << error;
        if (error == QDBusError::errorString(QDBusError::ServiceUnknown) || error == QDBusError::errorString(QDBusError::UnknownInterface)
            || error == QDBusError::errorString(QDBusError::UnknownMethod) || error == QDBusError::errorString(QDBusError::UnknownObject))
            throw ScreenCaptureError(kNoPortal);
        if (error == QDBusError::errorString(QDBusError::NoReply) || error == QDBusError::errorString(QDBusError::Timeout))
            throw ScreenCaptureError(kNoAnswer);
        throw ScreenCaptureError(kRefused);
    }
    // Portals older than the handle_token convention pick their own path.
    const QString handle = reply.arguments().value(0).value<QDBusObjectPath>().path();
    if (!handle.isEmpty() && handle != expected) {
        d.listener->alsoExpect(handle);
        if (d.subscribe(handle))
            subscribed << handle;
    }

    const std::optional<QDBusMessage> response = d.listener->wait(d.timeout);
    if (!response)
        throw ScreenCaptureError(kNoAnswer);
    const QList<QVariant> arguments = response->arguments();
    const uint code = arguments.value(0).toUInt();
    if (code != 0) // 1: the person cancelled, 2: the desktop refused
        throw ScreenCaptureError(kRefused);
    const QUrl uri(toMap(arguments.value(1)).value(QStringLiteral("uri")).toString());
    if (!uri.isLocalFile())
        throw ScreenCaptureError(kUnreadable);
    const QString path = uri.toLocalFile();
    const std::optional<QByteArray> bytes = readOwnFile(path);
    if (bytes && inTemporaryFolder(path))
        QFile::remove(path);
    QImage image;
    if (!bytes || !image.loadFromData(*bytes) || image.isNull())
        throw ScreenCaptureError(kUnreadable);
    return toPixels(image);
}

} // namespace tavrik

#include "ScreenshotPortal.moc"
