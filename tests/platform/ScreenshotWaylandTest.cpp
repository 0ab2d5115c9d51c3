// Wayland stills against a stand-in Screenshot portal on a private bus: what
// the portal answers becomes a picture or the sentence to show, the live
// stream's frame wins over the portal, and the front window is blacked out
// when it must not be seen.
#include "platform/wayland/ScreenshotPortal.h"
#include "platform/wayland/ScreenshotWayland.h"

#include "platform/PrivateBus.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include <unistd.h>

using namespace tavrik;

namespace {

const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");

enum class Answer {
    picture, // 0 with the file's uri
    cancelled, // 1
    refused, // 2
    silent, // never answers
    failure, // an error reply to the call
    notAPicture, // 0 with a file that is no image
};

// Answers Screenshot the way xdg-desktop-portal does, except that the
// Response is sent before the call's reply: a client that listens only after
// the reply misses it.
class FakeScreenshotPortal : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.interface() != QLatin1String("org.freedesktop.portal.Screenshot") || message.member() != QLatin1String("Screenshot"))
            return false;
        ++calls;
        const QVariantMap options = qdbus_cast<QVariantMap>(message.arguments().value(1).value<QDBusArgument>());
        std::lock_guard lock(mutex);
        interactive = options.value(QStringLiteral("interactive"), true).toBool();
        if (answer == Answer::failure) {
            connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.Failed"), QStringLiteral("no")));
            return true;
        }
        QString sender = message.service().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        const QString handle = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                                   .arg(sender, options.value(QStringLiteral("handle_token")).toString());
        if (answer != Answer::silent) {
            const uint code = answer == Answer::cancelled ? 1 : answer == Answer::refused ? 2 : 0;
            QDBusMessage response =
                QDBusMessage::createSignal(handle, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
            response << code << QVariantMap{{QStringLiteral("uri"), QUrl::fromLocalFile(file).toString()}};
            connection.send(response);
        }
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(handle))));
        return true;
    }

    std::mutex mutex;
    Answer answer = Answer::picture;
    QString file;
    bool interactive = true;
    std::atomic<int> calls{0};
};

// A picture whose left half is red and right half blue.
QImage halves(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::blue);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width / 2; ++x)
            image.setPixel(x, y, qRgb(255, 0, 0));
    }
    return image;
}

// Blue, green, red of one pixel.
std::array<int, 3> colourAt(const PixelBuffer& picture, int x, int y)
{
    const std::uint8_t* p = picture.row(y) + 4 * x;
    return {p[0], p[1], p[2]};
}

const std::array<int, 3> kRed{0, 0, 255};
const std::array<int, 3> kBlue{255, 0, 0};
const std::array<int, 3> kBlack{0, 0, 0};

class ScreenshotWaylandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!m_bus.start(m_folder.path()))
            GTEST_SKIP() << "dbus-daemon is not installed";
        m_client = QDBusConnection::connectToBus(m_bus.address(), QStringLiteral("client"));
        ASSERT_TRUE(m_client.isConnected());
    }
    void TearDown() override { QDBusConnection::disconnectFromBus(QStringLiteral("client")); }

    void startPortal()
    {
        m_service = std::make_unique<StandInService>(m_bus.address(), QStringLiteral("portal"), kPortalPath,
                                                     QStringLiteral("org.freedesktop.portal.Desktop"), m_portal);
        ASSERT_TRUE(m_service->startAndRegister());
    }
    // The portal's next answer is `image` written to a file in `folder`.
    QString offer(const QImage& image, const QString& folder)
    {
        const QString file = folder + QStringLiteral("/shot.png");
        EXPECT_TRUE(image.save(file, "PNG"));
        std::lock_guard lock(m_portal.mutex);
        m_portal.answer = Answer::picture;
        m_portal.file = file;
        return file;
    }

    QTemporaryDir m_folder;
    PrivateBus m_bus;
    QDBusConnection m_client{QString()};
    FakeScreenshotPortal m_portal;
    std::unique_ptr<StandInService> m_service;
};

TEST_F(ScreenshotWaylandTest, PortalAnswersBecomeAPictureOrTheSentenceToShow)
{
    // No portal on the bus at all.
    {
        ScreenshotPortal portal(m_client, std::chrono::milliseconds(2000));
        try {
            portal.take();
            ADD_FAILURE() << "a picture without a portal";
        } catch (const ScreenCaptureError& error) {
            EXPECT_STREQ(error.what(), "This desktop offers no screenshots.");
        }
    }

    startPortal();
    ScreenshotPortal portal(m_client, std::chrono::milliseconds(300));
    const QString file = offer(halves(64, 32), m_folder.path());
    const PixelBufferPtr picture = portal.take();
    EXPECT_FALSE(m_portal.interactive);
    ASSERT_EQ(picture->width(), 64);
    ASSERT_EQ(picture->height(), 32);
    EXPECT_EQ(picture->format(), PixelFormat::bgra);
    EXPECT_EQ(colourAt(*picture, 5, 5), kRed);
    EXPECT_EQ(colourAt(*picture, 60, 30), kBlue);
    EXPECT_EQ(picture->row(0)[3], 255);
    // The portal's file in a temporary folder is ours to remove.
    EXPECT_FALSE(QFile::exists(file));

    const QString refused = "The desktop refused the screenshot. Allow Tavrik to take screenshots in the desktop's privacy settings.";
    const struct {
        Answer answer;
        QString sentence;
    } cases[] = {
        {Answer::cancelled, refused},
        {Answer::refused, refused},
        {Answer::failure, refused},
        {Answer::silent, "The desktop did not answer the request for a screenshot."},
        {Answer::notAPicture, "The desktop's screenshot could not be read."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.answer));
        {
            std::lock_guard lock(m_portal.mutex);
            m_portal.answer = c.answer;
            m_portal.file = m_folder.filePath(QStringLiteral("text.png"));
        }
        QFile text(m_folder.filePath(QStringLiteral("text.png")));
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("not a picture");
        text.close();
        try {
            portal.take();
            ADD_FAILURE() << "a picture from a failed request";
        } catch (const ScreenCaptureError& error) {
            EXPECT_EQ(QString::fromUtf8(error.what()), c.sentence);
        }
    }

    // A late answer to the silent request does not stand in for the next one.
    offer(halves(8, 8), m_folder.path());
    EXPECT_EQ(portal.take()->width(), 8);
}

TEST_F(ScreenshotWaylandTest, PicturesOutsideTemporaryFoldersAreLeftAlone)
{
    startPortal();
    // A folder in the home stands in for the user's pictures folder; the
    // build tree may itself lie in a temporary place.
    const QString home = QDir::homePath();
    if (home == QStringLiteral("/tmp") || home.startsWith(QStringLiteral("/tmp/")) || home.startsWith(QDir::tempPath() + u'/'))
        GTEST_SKIP() << "the home folder is itself a temporary place here";
    QTemporaryDir pictures(home + QStringLiteral("/.tavrik-pictures-XXXXXX"));
    ASSERT_TRUE(pictures.isValid());
    ScreenshotPortal portal(m_client, std::chrono::milliseconds(2000));
    const QString file = offer(halves(16, 16), pictures.path());
    EXPECT_EQ(portal.take()->width(), 16);
    EXPECT_TRUE(QFile::exists(file));
}

TEST_F(ScreenshotWaylandTest, TheLiveFrameWinsAndThePortalStandsInWhileNothingStreams)
{
    startPortal();
    offer(halves(200, 100), m_folder.path());
    auto windows = std::make_shared<WindowListFake>();
    windows->setMainDisplayFrame(QRect(0, 0, 200, 100));
    PixelBufferPtr live = ScreenPicturesFake::solid(200, 100, 0, 255, 0); // green
    std::atomic<int> asked{0};
    std::uint32_t askedFor = 99;
    WaylandStillSources sources{windows,
                                [&](std::uint32_t display) {
                                    ++asked;
                                    askedFor = display;
                                    return live;
                                },
                                nullptr, std::make_shared<ScreenshotPortal>(m_client, std::chrono::milliseconds(2000))};
    ScreenshotWayland screenshot(sources);

    const ScreenshotImage still = screenshot.grabDisplayUnderPointer({});
    EXPECT_EQ(still.pixels, live); // nothing to black out: the frame itself
    EXPECT_EQ(still.displayFrame, QRect(0, 0, 200, 100));
    EXPECT_EQ(still.displayID, 0u);
    EXPECT_EQ(askedFor, 0u);
    EXPECT_EQ(m_portal.calls, 0);

    live = nullptr; // recording off
    const ScreenshotImage fromPortal = screenshot.grabDisplayUnderPointer({});
    EXPECT_EQ(m_portal.calls, 1);
    EXPECT_EQ(colourAt(*fromPortal.pixels, 10, 10), kRed);
}

TEST_F(ScreenshotWaylandTest, TheFrontWindowIsBlackedOutWhenItMustNotBeSeen)
{
    auto windows = std::make_shared<WindowListFake>();
    windows->setMainDisplayFrame(QRect(0, 0, 100, 50));
    const PixelBufferPtr live = ScreenPicturesFake::solid(100, 50);
    WaylandStillSources sources{windows, [&](std::uint32_t) { return live; }, nullptr, nullptr};
    ScreenshotWayland screenshot(sources);
    ScreenPicturesWayland pictures(sources);

    const DesktopWindow front{
        7, 4242, QStringLiteral("org.keepassxc.KeePassXC"), QStringLiteral("KeePassXC"), QStringLiteral("Vault"), QRect(10, 10, 20, 20)};
    DesktopWindow ours = front;
    ours.pid = ::getpid();
    ours.appID = QStringLiteral("com.tavrik.Tavrik");
    DesktopWindow placeUnknown = front;
    placeUnknown.bounds = QRect();
    const struct {
        const char* name;
        DesktopWindow window;
        ScreenshotExclusions excluded;
        bool blackInside; // at 15,15
        bool blackOutside; // at 50,40
    } cases[] = {
        {"not excluded", front, {}, false, false},
        {"excluded by id", front, {{7}, {}}, true, false},
        {"excluded by app", front, {{}, {QStringLiteral("org.keepassxc.KeePassXC")}}, true, false},
        {"our own window", ours, {}, true, false},
        {"excluded, place unknown", placeUnknown, {{7}, {}}, true, true},
    };
    const std::array<int, 3> white{255, 255, 255};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        windows->setWindows({c.window});
        windows->setActiveWindow(c.window);
        const PixelBufferPtr still = screenshot.grabDisplayUnderPointer(c.excluded).pixels;
        const PixelBufferPtr picture = pictures.displayPicture(QRect(0, 0, 100, 50), c.excluded.windows, c.excluded.apps);
        for (const PixelBufferPtr& p : {still, picture}) {
            EXPECT_EQ(colourAt(*p, 15, 15), c.blackInside ? kBlack : white);
            EXPECT_EQ(colourAt(*p, 50, 40), c.blackOutside ? kBlack : white);
        }
    }
    // The stream's frame itself is never painted.
    EXPECT_EQ(colourAt(*live, 15, 15), white);
}

TEST_F(ScreenshotWaylandTest, AWindowIsCutOutOfItsDisplayOnlyWhileItsPlaceIsKnown)
{
    startPortal();
    // Two displays side by side; the portal pictures the whole layout.
    offer(halves(400, 100), m_folder.path());
    auto windows = std::make_shared<WindowListFake>();
    const std::vector<DisplayInfo> displays{{0, QStringLiteral("HEADLESS-1"), QRect(0, 0, 200, 100), true},
                                            {5, QStringLiteral("HEADLESS-2"), QRect(200, 0, 200, 100), false}};
    WaylandStillSources sources{windows, nullptr, [&] { return displays; },
                                std::make_shared<ScreenshotPortal>(m_client, std::chrono::milliseconds(2000))};
    ScreenPicturesWayland pictures(sources);
    ScreenshotWayland screenshot(sources);

    DesktopWindow window{3, 1, QStringLiteral("foot"), QStringLiteral("foot"), QStringLiteral("shell"), QRect(190, 10, 20, 30)};
    windows->setWindows({window});
    windows->setActiveWindow(window);
    const std::optional<ShareableContent> content = pictures.shareableContent();
    ASSERT_TRUE(content);
    EXPECT_EQ(content->windows, std::vector<std::uint32_t>{3});
    EXPECT_EQ(content->displays, (std::vector<QRect>{QRect(0, 0, 200, 100), QRect(200, 0, 200, 100)}));

    // Across the red and blue halves of the layout: cut at the window's place.
    const PixelBufferPtr cut = pictures.windowPicture(3);
    ASSERT_EQ(cut->width(), 10); // the part on the first display, where its centre lies
    EXPECT_EQ(colourAt(*cut, 0, 0), kRed);

    // The right display alone, the one the front window is on.
    window.bounds = QRect(250, 10, 20, 20);
    windows->setWindows({window});
    windows->setActiveWindow(window);
    offer(halves(400, 100), m_folder.path()); // the last file was taken away
    const ScreenshotImage right = screenshot.grabDisplayUnderPointer({});
    EXPECT_EQ(right.displayID, 5u);
    EXPECT_EQ(right.displayFrame, QRect(200, 0, 200, 100));
    ASSERT_EQ(right.pixels->width(), 200);
    EXPECT_EQ(colourAt(*right.pixels, 0, 0), kBlue);

    const struct {
        const char* name;
        QRect bounds;
    } unknown[] = {{"no bounds", QRect()}, {"a whole display", QRect(0, 0, 200, 100)}};
    for (const auto& c : unknown) {
        SCOPED_TRACE(c.name);
        window.bounds = c.bounds;
        windows->setWindows({window});
        try {
            pictures.windowPicture(3);
            ADD_FAILURE() << "a window picture without the window's place";
        } catch (const ScreenCaptureError& error) {
            EXPECT_STREQ(error.what(), "This desktop does not tell where the window is, so it cannot be pictured alone.");
        }
    }
    EXPECT_THROW(pictures.windowPicture(99), ScreenCaptureError);
    // Without the window list no exclusion could be honoured.
    EXPECT_FALSE(ScreenPicturesWayland(WaylandStillSources{nullptr, nullptr, [&] { return displays; }, nullptr}).shareableContent());
}

} // namespace
