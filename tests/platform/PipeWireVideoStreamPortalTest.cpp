// The PipeWire video stream fed by the real screen-cast portal of the private
// Wayland desktop: the output's size arrives, and a line a terminal prints
// comes with damage around it rather than the whole screen.

#include "platform/desktop/ScreenSource.h"
#include "platform/wayland/PipeWireVideoStream.h"
#include "support/XvfbSession.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <mutex>

#include <unistd.h>

using namespace std::chrono_literals;

namespace tavrik {
namespace {

using test::waitUntil;

const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kScreenCast = QStringLiteral("org.freedesktop.portal.ScreenCast");

// One portal request: the Response signal is subscribed before the call, so
// an answer that comes at once is not missed.
class PortalRequest : public QObject {
    Q_OBJECT
public:
    std::optional<uint> response;
    QVariantMap results;

    // Calls the ScreenCast method with `arguments` (the options map last, which
    // gets the handle token) and waits for the answer.
    bool call(const QString& method, QVariantList arguments, QVariantMap options)
    {
        static int counter = 0;
        const QString token = QStringLiteral("tavrik_test_%1").arg(++counter);
        QDBusConnection bus = QDBusConnection::sessionBus();
        const QString sender = bus.baseService().mid(1).replace(QLatin1Char('.'), QLatin1Char('_'));
        const QString path = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
        if (!bus.connect(QString(), path, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"), this,
                         SLOT(onResponse(uint, QVariantMap))))
            return false;
        options.insert(QStringLiteral("handle_token"), token);
        QDBusMessage message = QDBusMessage::createMethodCall(kPortal, kPortalPath, kScreenCast, method);
        arguments.append(options);
        message.setArguments(arguments);
        const QDBusMessage reply = bus.call(message, QDBus::Block, 10'000);
        if (reply.type() != QDBusMessage::ReplyMessage) {
            ADD_FAILURE() << method.toStdString() << ": " << reply.errorMessage().toStdString();
            return false;
        }
        return waitUntil([&] { return response.has_value(); }) && *response == 0;
    }

private slots:
    void onResponse(uint code, const QVariantMap& answer)
    {
        response = code;
        results = answer;
    }
};

struct Share {
    int fd = -1;
    std::uint32_t node = 0;
};

// A share of the first output, as the screen source asks for it.
std::optional<Share> shareScreen()
{
    PortalRequest create;
    if (!create.call(QStringLiteral("CreateSession"), {}, {{QStringLiteral("session_handle_token"), QStringLiteral("tavrik_test")}}))
        return std::nullopt;
    const QDBusObjectPath session(create.results.value(QStringLiteral("session_handle")).toString());

    PortalRequest select;
    if (!select.call(QStringLiteral("SelectSources"), {QVariant::fromValue(session)},
                     {{QStringLiteral("types"), 1u}, {QStringLiteral("multiple"), false}}))
        return std::nullopt;

    PortalRequest start;
    if (!start.call(QStringLiteral("Start"), {QVariant::fromValue(session), QString()}, {}))
        return std::nullopt;
    Share share;
    const auto streams = start.results.value(QStringLiteral("streams")).value<QDBusArgument>();
    streams.beginArray();
    if (!streams.atEnd()) {
        QVariantMap properties;
        streams.beginStructure();
        streams >> share.node >> properties;
        streams.endStructure();
    }
    streams.endArray();

    QDBusMessage open = QDBusMessage::createMethodCall(kPortal, kPortalPath, kScreenCast, QStringLiteral("OpenPipeWireRemote"));
    open << QVariant::fromValue(session) << QVariantMap();
    const QDBusMessage reply = QDBusConnection::sessionBus().call(open, QDBus::Block, 10'000);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return std::nullopt;
    share.fd = ::dup(reply.arguments().value(0).value<QDBusUnixFileDescriptor>().fileDescriptor());
    if (share.fd < 0 || share.node == 0)
        return std::nullopt;
    return share;
}

TEST(PipeWireVideoStreamPortalTest, TheSharedOutputArrivesWithDamageWhereATerminalPrints)
{
    if (qEnvironmentVariableIsEmpty("TAVRIK_WAYLAND_SESSION"))
        GTEST_SKIP() << "needs tests/support/with-wayland";
    if (QStandardPaths::findExecutable(QStringLiteral("foot")).isEmpty())
        GTEST_SKIP() << "foot is not installed (Debian package foot)";
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());

    // The terminal prints its line once the test says so, after its window is on screen.
    const QString go = folder.filePath(QStringLiteral("go"));
    QProcess terminal;
    terminal.start(QStringLiteral("foot"),
                   {QStringLiteral("-e"), QStringLiteral("sh"), QStringLiteral("-c"),
                    QStringLiteral("while [ ! -e '%1' ]; do sleep 0.05; done; echo hello marmalade; sleep 60").arg(go)});
    ASSERT_TRUE(terminal.waitForStarted(5000));

    const auto share = shareScreen();
    ASSERT_TRUE(share) << "the portal did not share the output";

    std::mutex lock;
    std::vector<PipeWireFrame> frames;
    PipeWireVideoStream stream(share->fd, share->node,
                               {[&](PipeWireFrame frame) {
                                    std::lock_guard l(lock);
                                    frames.push_back(std::move(frame));
                                },
                                {}});
    stream.start();
    const auto count = [&] {
        std::lock_guard l(lock);
        return frames.size();
    };
    ASSERT_TRUE(waitUntil([&] { return count() > 0; })) << "no frame from the portal";
    EXPECT_EQ(stream.size(), QSize(1280, 720));
    {
        std::lock_guard l(lock);
        EXPECT_EQ(frames.front().pixels->width(), 1280);
        EXPECT_EQ(frames.front().pixels->height(), 720);
    }

    // Have it print once its window is on screen and drawn: the window's
    // first frames damage the whole output.
    ASSERT_TRUE(waitUntil([] {
        QProcess tree;
        tree.start(QStringLiteral("swaymsg"), {QStringLiteral("-t"), QStringLiteral("get_tree")});
        return tree.waitForFinished(5000) && tree.readAllStandardOutput().contains("\"app_id\": \"foot\"");
    })) << "the terminal's window did not appear";
    // Settled: no frame for a while.
    waitUntil(
        [&] {
            const std::size_t now = count();
            return !waitUntil([&] { return count() != now; }, 700ms);
        },
        10s);
    const std::size_t before = count();
    QFile(go).open(QIODevice::WriteOnly);
    const QRect whole(0, 0, 1280, 720);
    const auto printed = [&] {
        std::lock_guard l(lock);
        for (std::size_t i = before; i < frames.size(); ++i) {
            const auto& damage = frames[i].damage;
            if (damage && !damage->empty() && std::none_of(damage->begin(), damage->end(), [&](const QRect& r) { return r == whole; }))
                return true;
        }
        return false;
    };
    EXPECT_TRUE(waitUntil(printed)) << "no frame with partial damage after the terminal printed";

    stream.stop();
    terminal.kill();
    terminal.waitForFinished(3000);
}

} // namespace
} // namespace tavrik

#include "PipeWireVideoStreamPortalTest.moc"
