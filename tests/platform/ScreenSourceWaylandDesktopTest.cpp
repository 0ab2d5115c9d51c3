// The Wayland screen source on the private Wayland desktop: the real portal
// on headless sway, its choice kept in the real keyring, frames from PipeWire.
#include "platform/wayland/ScreenSourceWayland.h"

#include "common/Clock.h"
#include "common/SerialQueue.h"
#include "platform/secrets/SecretStoreLibsecret.h"
#include "platform/wayland/ScreenCastPortal.h"
#include "support/XvfbSession.h"
#include "support/CollectingScreenOutput.h"

#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <mutex>

using namespace tavrik;
using namespace std::chrono_literals;

namespace {

SecureBytes savedToken(SecretStore& secrets)
{
    SecretStore::ReadResult read = secrets.read(ScreenCastPortal::kTokenAccount);
    return read.bytes.value_or(SecureBytes());
}

class ScreenSourceWaylandDesktopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("TAVRIK_WAYLAND_SESSION"))
            GTEST_SKIP() << "needs tests/support/with-wayland";
    }

    // Samples that arrive within `window` of real time, the clock moved on
    // meanwhile so every waiting frame is delivered.
    std::vector<ScreenSample> collect(test::CollectingScreenOutput& output, std::chrono::milliseconds window,
                                      const std::function<bool(const ScreenSample&)>& enough = {})
    {
        std::vector<ScreenSample> all;
        test::waitUntil(
            [&] {
                m_clock.advance(1000ms);
                for (ScreenSample& s : output.take())
                    all.push_back(std::move(s));
                return enough && std::any_of(all.begin(), all.end(), enough);
            },
            window);
        return all;
    }

    SecretStoreLibsecret m_secrets{10'000ms};
    ManualClock m_clock;
};

TEST_F(ScreenSourceWaylandDesktopTest, TheSavedChoiceIsUsedAndRenewedOnEveryStart)
{
    m_secrets.remove(ScreenCastPortal::kTokenAccount);
    ScreenCastPortal portal(m_secrets, m_clock);
    EXPECT_FALSE(portal.hasSavedChoice());
    portal.open(false);
    ASSERT_EQ(portal.streams().size(), 1u);
    EXPECT_EQ(portal.streams()[0].size, QSize(1280, 720));
    const SecureBytes first = savedToken(m_secrets);
    ASSERT_FALSE(first.empty()) << "the portal's token is kept in the keyring";
    EXPECT_TRUE(portal.hasSavedChoice());

    // A second start sends it (seen on the bus) and keeps what the portal
    // hands back, which this portal version may issue unchanged.
    QProcess monitor;
    QByteArray seen;
    monitor.start(QStringLiteral("dbus-monitor"),
                  {QStringLiteral("--session"), QStringLiteral("interface='org.freedesktop.portal.ScreenCast',member='SelectSources'")});
    ASSERT_TRUE(monitor.waitForStarted(10'000)) << "dbus-monitor is part of dbus";
    ASSERT_TRUE(test::waitUntil([&] { return (seen += monitor.readAllStandardOutput()).contains("NameAcquired"); }));
    portal.close();
    portal.open(false);
    ASSERT_EQ(portal.streams().size(), 1u);
    const QByteArray firstText(reinterpret_cast<const char*>(first.data()), qsizetype(first.size()));
    EXPECT_TRUE(test::waitUntil([&] { return (seen += monitor.readAllStandardOutput()).contains("restore_token"); }));
    EXPECT_TRUE(seen.contains(firstText)) << "the saved token went with SelectSources";
    monitor.kill();
    monitor.waitForFinished();
    EXPECT_FALSE(savedToken(m_secrets).empty());

    // "Choose screens again" leaves nothing behind.
    portal.forgetSelection();
    EXPECT_TRUE(savedToken(m_secrets).empty());
    EXPECT_FALSE(portal.isOpen());
}

TEST_F(ScreenSourceWaylandDesktopTest, FramesArriveAtTheOutputsSizeAndOnlyWhenTheScreenChanges)
{
    const QString foot = QStandardPaths::findExecutable(QStringLiteral("foot"));
    if (foot.isEmpty())
        GTEST_SKIP() << "foot (a Wayland terminal) is not installed";

    auto portal = std::make_shared<ScreenCastPortal>(m_secrets, m_clock);
    ScreenSourceWayland source(portal, m_clock);
    const std::vector<DisplayInfo> displays = source.displays();
    ASSERT_EQ(displays.size(), 1u);
    EXPECT_EQ(displays[0].frame, QRect(0, 0, 1280, 720));

    test::CollectingScreenOutput output;
    ContentFilter filter;
    filter.displayID = displays[0].id;
    StreamConfiguration configuration{1280, 720};
    configuration.minimumFrameInterval = 1000ms;
    auto stream = source.createStream(filter, configuration, output);
    stream->start();

    const auto complete = [](const ScreenSample& s) { return s.status == ScreenSample::complete && s.pixelBuffer; };
    std::vector<ScreenSample> samples = collect(output, 10s, complete);
    ASSERT_TRUE(std::any_of(samples.begin(), samples.end(), complete)) << output.stops().join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(samples[0].pixelBuffer->width(), 1280);
    EXPECT_EQ(samples[0].pixelBuffer->height(), 720);
    EXPECT_TRUE(source.latestFrame(displays[0].id));

    // A still screen: nothing comes once the compositor has settled.
    collect(output, 500ms);
    samples = collect(output, 1500ms);
    EXPECT_TRUE(samples.empty()) << samples.size() << " samples from a still screen";

    // A terminal opens, waits, then prints a line: the line comes as a
    // complete sample whose changed areas are a small part of the screen.
    QProcess terminal;
    terminal.start(foot, {QStringLiteral("sh"), QStringLiteral("-c"), QStringLiteral("sleep 2; echo hello marmalade; sleep 60")});
    ASSERT_TRUE(terminal.waitForStarted(10'000));
    const auto small = [](const ScreenSample& s) {
        if (s.status != ScreenSample::complete || !s.dirtyRects || s.dirtyRects->empty())
            return false;
        double area = 0;
        for (const QRectF& r : *s.dirtyRects)
            area += r.width() * r.height();
        return area < 1280.0 * 720.0 / 4;
    };
    samples = collect(output, 15s, small);
    terminal.kill();
    terminal.waitForFinished();
    EXPECT_TRUE(std::any_of(samples.begin(), samples.end(), small)) << samples.size() << " samples, none with a small change";

    stream->stop();
    EXPECT_TRUE(output.stops().isEmpty());
    EXPECT_FALSE(source.latestFrame(displays[0].id));
}

} // namespace
