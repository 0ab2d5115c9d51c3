// The whole chain on a private desktop: X11 screen stream, frame intake and
// pipeline, the frame processor reading the front window through AT-SPI, the
// redactor, the capture writer and the frame store sealing its segment.
#include "capture/CaptureMetrics.h"
#include "capture/CaptureService.h"
#include "capture/CaptureTestSupport.h"
#include "capture/CaptureWriter.h"
#include "capture/FramePipeline.h"
#include "capture/FrameFingerprint.h"
#include "capture/FrameProcessor.h"
#include "capture/FrameStore.h"
#include "database/CaptureStore.h"
#include "database/SegmentStore.h"
#include "platform/atspi/AccessibilityAtspi.h"
#include "platform/atspi/AccessibilitySwitchDBus.h"
#include "platform/identity/AppIdentity.h"
#include "platform/x11/ScreenSourceX11.h"
#include "platform/x11/ScreenshotX11.h"
#include "platform/x11/WindowListX11.h"
#include "storage/SegmentCipher.h"
#include "support/AtspiSession.h"
#include "support/XvfbSession.h"

#include <QFile>

#include <gtest/gtest.h>

namespace tavrik {
namespace {

using namespace std::chrono_literals;
using test::AccessibleFixture;
using test::AtspiSession;
using test::waitUntil;

// How long to wait for other processes (the fixture, the X server, the
// accessibility bus) on a machine busy with other tests; waits end as soon as
// the condition holds.
constexpr std::chrono::seconds kPatience{30};

const QString kKey = QStringLiteral("sk-ant-api03-Zx81kQmP0aLw7TnR4vYc2HsJ9eUb");

class CaptureEndToEndTest : public test::CaptureFixture {
protected:
    void SetUp() override
    {
        CaptureFixture::SetUp();
        m_x = test::XvfbSession::start();
        if (!m_x->isRunning())
            GTEST_SKIP() << m_x->skipReason().toStdString();
        if (!AtspiSession::shared()->isRunning())
            GTEST_SKIP() << AtspiSession::shared()->skipReason().toStdString();

        AccessibleFixture::Options options;
        options.title = QStringLiteral("Release notes");
        options.labels = {QStringLiteral("Deployment checklist for the spring release"), QStringLiteral("api_key: ") + kKey};
        options.geometry = QRect(100, 100, 900, 500);
        QString why;
        m_fixture = AccessibleFixture::open(*AtspiSession::shared(), options, &why);
        ASSERT_TRUE(m_fixture) << why.toStdString();
        ASSERT_TRUE(m_fixture->command(QStringLiteral("focus entry")));
        ASSERT_TRUE(waitUntil(
            [&] {
                const auto active = m_windows->activeWindow();
                return active && active->pid == m_fixture->pid() && m_accessibility->application(m_fixture->pid());
            },
            kPatience))
            << "the fixture window never came to the front on the accessibility bus";

        m_store = std::make_unique<FrameStore>(segmentsFolder(), m_database, m_metrics, cipher(), 0, FrameStore::Options{&m_clock, {}});
        m_writer = std::make_shared<CaptureWriter>(m_database, m_metrics, m_clock);
        auto provider = std::make_shared<ContextProvider>(m_windows, m_accessibility, std::make_shared<AccessibilitySwitchDBus>());
        auto extractor = std::make_shared<TextExtractor>(provider, nullptr, m_clock);
        m_processor = std::make_unique<FrameProcessor>(
            provider, extractor, m_writer, m_store.get(), m_metrics, [this] { return m_trusted.load(); }, m_clock);
        m_pipeline = std::make_unique<FramePipeline>(*m_metrics, m_clock);
        m_pipeline->setProcessor([this](const CapturedFrame& frame) { return m_processor->process(frame); });
        m_source = std::make_unique<ScreenSourceX11>(m_clock, m_identity);
        m_service = std::make_unique<CaptureService>(*m_metrics, *m_pipeline, *m_source, m_clock);
        m_service->setDesiredIntent(CaptureIntent::running(1.0));
        m_service->apply();
        ASSERT_TRUE(waitUntil([&] { return m_service->status() == CaptureService::Status::running(1.0); }, kPatience));
    }

    void TearDown() override
    {
        if (m_service)
            m_service->stop();
        m_service.reset();
        m_source.reset();
        m_pipeline.reset();
        m_processor.reset();
        m_writer.reset();
        m_store.reset();
        m_fixture.reset();
    }

    // One second of capture, through to the writer.
    void tick()
    {
        const std::int64_t before = m_metrics->counters().received;
        m_clock.advance(1s);
        EXPECT_TRUE(waitUntil([&] { return m_metrics->counters().received > before; }, kPatience));
        m_pipeline->processingQueue().waitUntilIdle();
    }

    std::vector<CaptureRecord> rows()
    {
        m_writer->flush();
        std::vector<CaptureRecord> result;
        m_database->captures().allCaptures([&](const CaptureRecord& r) { result.push_back(r); });
        return result;
    }

    // What the screen shows now, coarsely.
    std::vector<std::uint8_t> screenPrint()
    {
        const ScreenshotImage shot = m_screenshot.grabDisplayUnderPointer({});
        const auto print = FrameFingerprint::make(*shot.pixels);
        return print ? print->cells() : std::vector<std::uint8_t>();
    }

    std::atomic<bool> m_trusted = true;
    std::unique_ptr<test::XvfbSession> m_x;
    std::unique_ptr<AccessibleFixture> m_fixture;
    ManualClock m_clock;
    std::shared_ptr<const AppIdentity> m_identity =
        std::make_shared<const AppIdentity>(std::make_shared<const DesktopEntryIndex>(QStringList{}));
    std::shared_ptr<WindowListX11> m_windows = std::make_shared<WindowListX11>(m_identity);
    ScreenshotX11 m_screenshot{m_identity};
    std::shared_ptr<AccessibilityAtspi> m_accessibility = std::make_shared<AccessibilityAtspi>();
    std::unique_ptr<FrameStore> m_store;
    std::shared_ptr<CaptureWriter> m_writer;
    std::unique_ptr<FrameProcessor> m_processor;
    std::unique_ptr<FramePipeline> m_pipeline;
    std::unique_ptr<ScreenSourceX11> m_source;
    std::unique_ptr<CaptureService> m_service;
};

TEST_F(CaptureEndToEndTest, AWindowWithAKeyBecomesARedactedRowAndACleanFrameASealedSegment)
{
    const QString appID = m_windows->activeWindow()->appID;
    ASSERT_FALSE(appID.isEmpty());

    // The first frame: the window shows the key.
    std::vector<CaptureRecord> stored;
    for (int i = 0; i < 5 && stored.empty(); ++i) {
        tick();
        stored = rows();
    }
    ASSERT_EQ(stored.size(), 1u) << "the front window was never remembered";
    const CaptureRecord& withKey = stored[0];
    EXPECT_EQ(withKey.bundleID, appID);
    EXPECT_EQ(withKey.windowTitle, QStringLiteral("Release notes"));
    EXPECT_EQ(withKey.source, TextSource::accessibility);
    EXPECT_TRUE(withKey.text.contains(QStringLiteral("Deployment checklist for the spring release"))) << withKey.text.toStdString();
    EXPECT_TRUE(withKey.text.contains(QStringLiteral("api_key: [REDACTED]"))) << withKey.text.toStdString();
    EXPECT_FALSE(withKey.text.contains(QStringLiteral("Zx81kQmP")));
    // A frame that had anything redacted never reaches the video.
    EXPECT_FALSE(withKey.segmentID);
    EXPECT_EQ(m_metrics->counters().redactedFrames, 1);

    // The key leaves the window: the next frame is clean and stored.
    // Enough of the window changes for the frame to count as new.
    QString lines;
    for (int i = 1; i <= 16; ++i)
        lines += QStringLiteral("Step %1: rotated keys live in the vault now, nothing secret here\\n").arg(i);
    const std::vector<std::uint8_t> before = screenPrint();
    ASSERT_TRUE(m_fixture->command(QStringLiteral("label 1 ") + lines));
    // Ticks take no real time: under load the repaint can land after five
    // of them, so wait for it first.
    ASSERT_TRUE(waitUntil([&] { return FrameFingerprint(screenPrint()).changedFraction(FrameFingerprint(before), 12) > 0.01; },
                          kPatience))
        << "the window never repainted";
    for (int i = 0; i < 5 && stored.size() < 2; ++i) {
        tick();
        stored = rows();
    }
    ASSERT_EQ(stored.size(), 2u);
    const CaptureRecord& clean = stored[1];
    EXPECT_EQ(clean.bundleID, appID);
    EXPECT_EQ(clean.source, TextSource::accessibility);
    EXPECT_FALSE(clean.text.contains(QStringLiteral("[REDACTED]")));
    ASSERT_TRUE(clean.segmentID);
    ASSERT_TRUE(clean.frameTime);

    // Finishing the segment seals it: the movie exists only encrypted.
    m_store->finishSegment();
    const std::optional<SegmentRecord> segment = m_database->segments().segment(*clean.segmentID);
    ASSERT_TRUE(segment);
    EXPECT_TRUE(segment->encrypted);
    EXPECT_TRUE(segment->path.endsWith(QStringLiteral(".mov.enc")));
    EXPECT_TRUE(SegmentCipher::isEncryptedFile(segment->path));
    EXPECT_FALSE(QFile::exists(segment->path.chopped(4)));
}

TEST_F(CaptureEndToEndTest, AWindowThatChangesWithinTheRecognitionGateAndThenStaysStillIsRemembered)
{
    // Read by recognition only, as an application that exposes no text.
    m_trusted = false;
    // One second of capture, and every frame it kept fully processed before
    // the clock moves on: recognition's gate measures this clock.
    const auto step = [&] {
        const CaptureCounters before = m_metrics->counters();
        m_clock.advance(1s);
        EXPECT_TRUE(waitUntil([&] { return m_metrics->counters().received > before.received; }, kPatience));
        const std::int64_t kept = m_metrics->counters().kept - before.kept;
        EXPECT_TRUE(waitUntil([&] { return m_metrics->counters().processed - before.processed >= kept; }, kPatience));
        m_pipeline->processingQueue().waitUntilIdle();
        return kept > 0;
    };
    const auto show = [&](const QString& words) {
        const std::vector<std::uint8_t> before = screenPrint();
        // Lines down the whole window: a change reads it whole, which holds
        // the gate longest.
        QString lines;
        for (int i = 1; i <= 26; ++i)
            lines += words + QStringLiteral(" %1\\n").arg(i);
        EXPECT_TRUE(m_fixture->command(QStringLiteral("label 0 ") + lines));
        // Enough of the picture changed for the stream to keep the next frame.
        double changed = 0;
        EXPECT_TRUE(waitUntil(
            [&] {
                changed = FrameFingerprint(screenPrint()).changedFraction(FrameFingerprint(before), 12);
                return changed > 0.01;
            },
            kPatience))
            << "the window never repainted: " << changed;
    };

    for (int i = 0; i < 5 && rows().empty(); ++i)
        step();
    ASSERT_FALSE(rows().empty()) << "the first screen was never remembered";
    // Quiet seconds: the gate is open again and nothing waits for it.
    for (int i = 0; i < 3; ++i)
        step();
    ASSERT_EQ(m_pipeline->deferredCount(), 0u);

    // Recognition reads one change; a second later the window shows something
    // new, and then nothing moves any more.
    show(QStringLiteral("Ferry timetable for the island route"));
    bool kept = false;
    for (int i = 0; i < 3 && !kept; ++i)
        kept = step();
    ASSERT_TRUE(kept);
    ASSERT_EQ(m_pipeline->deferredCount(), 0u);
    const std::int64_t refusedBefore = m_metrics->counters().ocrThrottled;
    show(QStringLiteral("Harbour inspection moved to Wednesday morning"));
    ASSERT_TRUE(step());
    ASSERT_EQ(m_metrics->counters().ocrThrottled, refusedBefore + 1) << "the gate did not refuse the change; the test proves nothing";

    // Two whole readings in two seconds spent the recognition budget too:
    // the still window is read once the budget allows, within a minute.
    const auto harbour = [&] {
        m_writer->flush();
        return m_database->captures().searchCaptures(QStringLiteral("harbour inspection"), SearchFilter(), 10, m_clock);
    };
    for (int i = 0; i < 60 && harbour().isEmpty(); ++i)
        step();
    const QList<SearchHit> hits = harbour();
    ASSERT_EQ(hits.size(), 1) << "the still window was never remembered";
    EXPECT_EQ(hits[0].windowTitle, QStringLiteral("Release notes"));
}

} // namespace
} // namespace tavrik
