// Stills on the private Wayland desktop: the real Screenshot portal pictures
// the output with a terminal window of a known colour on it.
#include "platform/wayland/ScreenshotPortal.h"
#include "platform/wayland/ScreenshotWayland.h"

#include "support/XvfbSession.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <cstdlib>

using namespace tavrik;

namespace {

// The terminal's background; the compositor's output is 1280x720.
constexpr int kRed = 0x20, kGreen = 0xc0, kBlue = 0x40;

bool nearColour(const PixelBuffer& picture, int x, int y)
{
    const std::uint8_t* p = picture.row(y) + 4 * x;
    return std::abs(p[0] - kBlue) < 8 && std::abs(p[1] - kGreen) < 8 && std::abs(p[2] - kRed) < 8;
}

QDBusMessage portalCall(const QString& service, const QString& path, const QString& interface, const QString& method,
                        const QVariantList& arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
    call.setArguments(arguments);
    return QDBusConnection::sessionBus().call(call, QDBus::Block, 10'000);
}

// The desktop asks the person once before the first screenshot taken without
// a dialog, in a window nobody answers here: store the "yes" it would keep
// for an app of the host (id "").
bool allowScreenshots()
{
    return portalCall(QStringLiteral("org.freedesktop.impl.portal.PermissionStore"),
                      QStringLiteral("/org/freedesktop/impl/portal/PermissionStore"),
                      QStringLiteral("org.freedesktop.impl.portal.PermissionStore"), QStringLiteral("SetPermission"),
                      {QStringLiteral("screenshot"), true, QStringLiteral("screenshot"), QString(), QStringList{QStringLiteral("yes")}})
               .type()
        == QDBusMessage::ReplyMessage;
}

class WaylandStillsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("TAVRIK_WAYLAND_SESSION"))
            GTEST_SKIP() << "needs the private Wayland desktop (tests/support/with-wayland)";
        // xdg-desktop-portal offers screenshots only with a back end that can
        // ask the person (xdg-desktop-portal-gtk's Access dialog).
        const QDBusMessage version =
            portalCall(QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
                       QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                       {QStringLiteral("org.freedesktop.portal.Screenshot"), QStringLiteral("version")});
        if (version.type() != QDBusMessage::ReplyMessage)
            GTEST_SKIP() << "the desktop portal offers no screenshots: xdg-desktop-portal-gtk is missing (scripts/setup-deps installs it)";
        if (QStandardPaths::findExecutable(QStringLiteral("foot")).isEmpty())
            GTEST_SKIP() << "foot is not installed (scripts/setup-deps installs it)";
        m_terminal.start(QStringLiteral("foot"),
                         {QStringLiteral("--override=colors.background=20c040"), QStringLiteral("sleep"), QStringLiteral("60")});
        ASSERT_TRUE(m_terminal.waitForStarted(10'000));
    }
    void TearDown() override
    {
        if (m_terminal.state() != QProcess::NotRunning) {
            m_terminal.kill();
            m_terminal.waitForFinished();
        }
    }

    QProcess m_terminal;
};

TEST_F(WaylandStillsTest, ThePortalPicturesTheWholeOutputWithItsWindows)
{
    ASSERT_TRUE(allowScreenshots());
    ScreenshotPortal portal;
    // The terminal fills the output once sway has tiled and it has drawn.
    PixelBufferPtr picture;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            picture = portal.take();
            return nearColour(*picture, 640, 360);
        },
        std::chrono::seconds(20)));
    EXPECT_EQ(picture->width(), 1280);
    EXPECT_EQ(picture->height(), 720);
    EXPECT_EQ(picture->format(), PixelFormat::bgra);

    // Remember-now through the same portal: the main display, nothing blacked out.
    ScreenshotWayland screenshot(
        WaylandStillSources{nullptr, nullptr,
                            [] {
                                return std::vector<DisplayInfo>{{0, QStringLiteral("HEADLESS-1"), QRect(0, 0, 1280, 720), true}};
                            },
                            std::make_shared<ScreenshotPortal>()});
    const ScreenshotImage still = screenshot.grabDisplayUnderPointer({});
    EXPECT_EQ(still.displayFrame, QRect(0, 0, 1280, 720));
    EXPECT_TRUE(nearColour(*still.pixels, 640, 360));
}

} // namespace
