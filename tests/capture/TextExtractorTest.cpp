#include "capture/TextExtractor.h"

#include "CaptureTestSupport.h"

#include "platform/atspi/AccessibilityFake.h"
#include "platform/ocr/TextRecognizerFake.h"

#include <gtest/gtest.h>

namespace tavrik {
namespace {

using R = AccessibleRole;
using Verdict = BrowserHealthWindow::Verdict;

TEST(BrowserHealthTest, VerdictNeedsEightReadsAndSixBadOnes)
{
    const struct {
        const char* name;
        std::vector<std::pair<bool, bool>> reads; // (slow, empty)
        Verdict verdict;
    } table[] = {
        {"seven slow reads are not enough", std::vector<std::pair<bool, bool>>(7, {true, false}), Verdict::healthy},
        {"eight slow reads", std::vector<std::pair<bool, bool>>(8, {true, false}), Verdict::slow},
        {"five slow of eight",
         {{true, false}, {true, false}, {true, false}, {true, false}, {true, false}, {false, false}, {false, false}, {false, false}},
         Verdict::healthy},
        {"six empty and eight slow: empty wins",
         {{true, true}, {true, true}, {true, true}, {true, true}, {true, true}, {true, true}, {true, false}, {true, false}},
         Verdict::empty},
        {"only the last eight count",
         [] {
             std::vector<std::pair<bool, bool>> r(8, {true, false});
             r.insert(r.end(), 3, {false, false});
             return r;
         }(),
         Verdict::healthy},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        BrowserHealthWindow window;
        for (const auto& [slow, empty] : row.reads)
            window.record(empty ? 10 : 10, empty ? 0 : 100, slow ? 151 : 150);
        EXPECT_EQ(window.verdict(), row.verdict);
        EXPECT_LE(window.slow.size(), 8u);
    }
    // No elements visited is not an empty read.
    BrowserHealthWindow none;
    for (int i = 0; i < 8; ++i)
        none.record(0, 0, 1);
    EXPECT_EQ(none.verdict(), Verdict::healthy);

    BrowserHealth health;
    for (int i = 0; i < 17; ++i)
        health.record(QStringLiteral("browser-%1").arg(i), 1, 1, 1);
    EXPECT_EQ(health.size(), 17);
    health.record(QStringLiteral("one more"), 1, 1, 1); // 17 stored: emptied before this one
    EXPECT_EQ(health.size(), 1);
}

TEST(TextExtractorRegionsTest, WindowRectanglesBecomeNormalisedLowerLeftRegions)
{
    const QRect display(0, 0, 1920, 1080);
    // A buffer at half the display's size.
    auto region = TextExtractor::boundsRegion(QRect(192, 108, 960, 540), display, 960, 540);
    ASSERT_TRUE(region);
    // The client area exactly: no margin reaches into the frame around it.
    EXPECT_NEAR(region->x(), 96.0 / 960, 1e-9);
    EXPECT_NEAR(region->y(), 1 - (54.0 + 270) / 540, 1e-9);
    EXPECT_NEAR(region->width(), 480.0 / 960, 1e-9);
    EXPECT_NEAR(region->height(), 270.0 / 540, 1e-9);
    EXPECT_EQ(OCRTextReader::pixelRegion(*region, 960, 540), QRect(96, 54, 480, 270));
    // Odd pixel positions on a full-size picture come back to the same pixels.
    const auto terminal = TextExtractor::boundsRegion(QRect(101, 520, 244, 69), display, 1920, 1080);
    ASSERT_TRUE(terminal);
    EXPECT_EQ(OCRTextReader::pixelRegion(*terminal, 1920, 1080), QRect(101, 520, 244, 69));
    // A second display to the left: global coordinates are taken relative to the main one.
    EXPECT_EQ(TextExtractor::boundsRegion(QRect(1920, 0, 100, 100), QRect(1920, 0, 1920, 1080), 1920, 1080),
              TextExtractor::boundsRegion(QRect(0, 0, 100, 100), display, 1920, 1080));
    // Off the picture (on another display), or no display: nothing.
    EXPECT_FALSE(TextExtractor::boundsRegion(QRect(1920, 0, 800, 600), display, 1920, 1080));
    EXPECT_FALSE(TextExtractor::boundsRegion(QRect(0, 0, 100, 100), QRect(), 1920, 1080));

    EXPECT_FALSE(TextExtractor::dirtyRegion({}, 100, 100));
    EXPECT_FALSE(TextExtractor::dirtyRegion({QRectF(0, 0, 100, 70)}, 100, 100)); // 70 %: the whole picture is read
    const auto dirty = TextExtractor::dirtyRegion({QRectF(10, 10, 10, 10), QRectF(30, 30, 10, 10)}, 100, 100);
    ASSERT_TRUE(dirty);
    EXPECT_NEAR(dirty->x(), 0.02, 1e-9);
    EXPECT_NEAR(dirty->y(), 1 - 0.48, 1e-9);
    EXPECT_NEAR(dirty->width(), 0.46, 1e-9);
}

class TextExtractorFixture : public ::testing::Test {
protected:
    static constexpr qint32 kPid = 42;

    void SetUp() override
    {
        m_ocrEngine->setLines({{QStringLiteral("recognised"), QRect(0, 0, 10, 10)}});
        m_windows->setWindows(
            {DesktopWindow{1, kPid, QStringLiteral("editor"), QStringLiteral("Editor"), QStringLiteral("t"), QRect(0, 0, 960, 540), 0}});
    }

    std::shared_ptr<AccessibleNodeFake> appWithText(const QString& text, R role = R::staticText, bool web = false)
    {
        auto root = std::make_shared<AccessibleNodeFake>(R::application);
        auto window = root->add(R::window);
        window->m_states.active = true;
        auto parent = web ? window->add(R::webArea) : window;
        parent->add(role)->m_text = text;
        m_accessibility->setApplication(kPid, root);
        return root;
    }

    // Each a new picture, so that recognition has something new to read.
    CapturedFrame frame()
    {
        CapturedFrame f;
        f.pixelBuffer = test::CaptureFixture::picture(1920, 1080, ++m_seed);
        f.capturedAt = m_clock.now();
        return f;
    }
    int m_seed = 0;

    ManualClock m_clock;
    std::shared_ptr<WindowListFake> m_windows = std::make_shared<WindowListFake>();
    std::shared_ptr<AccessibilityFake> m_accessibility = std::make_shared<AccessibilityFake>();
    std::shared_ptr<ContextProvider> m_provider =
        std::make_shared<ContextProvider>(m_windows, m_accessibility, std::make_shared<AccessibilitySwitchFake>(), 1);
    std::shared_ptr<TextRecognizerFake> m_ocrEngine = std::make_shared<TextRecognizerFake>();
    std::vector<std::chrono::milliseconds> m_pauses;
    TextExtractor m_extractor{m_provider, std::make_shared<OCRTextReader>(m_ocrEngine), m_clock, [this](std::chrono::milliseconds d) {
                                  m_pauses.push_back(d);
                                  m_clock.advance(d);
                              }};
};

TEST_F(TextExtractorFixture, FortyCharactersOfAccessibilityTextAreEnough)
{
    appWithText(QString(40, u'a'));
    ExtractedText result = m_extractor.extract(frame(), kPid, QStringLiteral("editor"), true);
    EXPECT_EQ(result.source, TextSource::accessibility);
    EXPECT_EQ(result.text, QString(40, u'a'));
    EXPECT_EQ(result.axElements, 2);
    EXPECT_TRUE(m_ocrEngine->calls().empty());

    appWithText(QString(39, u'a'));
    result = m_extractor.extract(frame(), kPid, QStringLiteral("editor"), true);
    EXPECT_EQ(result.source, TextSource::ocr);
    EXPECT_EQ(result.text, QStringLiteral("recognised"));
    EXPECT_TRUE(result.ocrUsedStreamFrame);
    EXPECT_EQ(result.axElements, 2);
    // The window's client area, at the buffer's scale, is the region.
    ASSERT_EQ(m_ocrEngine->calls().size(), 1u);
    EXPECT_EQ(m_ocrEngine->calls()[0].region, QRect(0, 0, 960, 540));

    // Not trusted: no accessibility at all (and the two-second gate holds).
    m_clock.advance(std::chrono::seconds(2));
    result = m_extractor.extract(frame(), kPid, QStringLiteral("editor"), false);
    EXPECT_EQ(result.axElements, 0);
    EXPECT_EQ(result.source, TextSource::ocr);
}

TEST_F(TextExtractorFixture, FrontWindowRecognitionRunsAtMostEveryTwoSeconds)
{
    m_windows->setWindows({});
    const auto changed = [&] {
        auto f = frame();
        f.dirtyRects = {QRectF(0, 0, 1920, 1080 * 0.7)}; // mostly changed: the whole frame is read
        return f;
    };
    EXPECT_FALSE(m_extractor.extract(changed(), kPid, QStringLiteral("editor"), false).ocrThrottled);
    EXPECT_EQ(m_ocrEngine->calls().back().region, QRect(0, 0, 1920, 1080));
    m_clock.advance(std::chrono::milliseconds(1500));
    const ExtractedText refused = m_extractor.extract(changed(), kPid, QStringLiteral("editor"), false);
    EXPECT_TRUE(refused.ocrThrottled);
    EXPECT_TRUE(refused.text.isEmpty());
    EXPECT_EQ(refused.source, TextSource::ocr);
    EXPECT_EQ(m_ocrEngine->calls().size(), 1u);
    EXPECT_EQ(m_extractor.ocrGateOpensIn(), std::chrono::milliseconds(500));
    m_clock.advance(std::chrono::milliseconds(500));
    EXPECT_EQ(m_extractor.ocrGateOpensIn(), std::chrono::milliseconds(0));
    m_ocrEngine->setFails(true); // a failure still holds the gate and gives empty text
    const ExtractedText failed = m_extractor.extract(changed(), kPid, QStringLiteral("editor"), false);
    EXPECT_FALSE(failed.ocrThrottled);
    EXPECT_TRUE(failed.text.isEmpty());
    EXPECT_TRUE(m_extractor.extract(changed(), kPid, QStringLiteral("editor"), false).ocrThrottled);
}

// The gate is spent by what is read: a changed text row holds it for a
// sliver of the two seconds, and a window with nothing new passes it shut.
TEST_F(TextExtractorFixture, RecognitionHoldsTheGateForThePixelsItReads)
{
    // A terminal-like window: rows of ink on white; `changed` gives one row other ink.
    const auto terminal = [&](int changed) {
        CapturedFrame f;
        auto buffer = std::make_shared<PixelBuffer>(1920, 1080);
        for (int y = 0; y < 1080; ++y) {
            std::uint8_t* row = buffer->row(y);
            std::fill(row, row + 4 * 1920, std::uint8_t(255));
            const int text = (y - 20) / 25;
            if (y < 20 || (y - 20) % 25 >= 12 || text >= 20)
                continue;
            for (int x = 10; x < 400; x += 3)
                row[4 * x] = std::uint8_t(text == changed ? 7 : text);
        }
        f.pixelBuffer = buffer;
        f.capturedAt = m_clock.now();
        return f;
    };
    const auto read = [&](int changed) { return m_extractor.extract(terminal(changed), kPid, QStringLiteral("editor"), false); };

    EXPECT_FALSE(read(-1).ocrThrottled);
    EXPECT_EQ(m_ocrEngine->calls().back().region, QRect(0, 0, 960, 540));
    EXPECT_GT(m_extractor.ocrGateOpensIn(), std::chrono::milliseconds(1900)) << "a whole window";
    m_clock.advance(std::chrono::seconds(2));

    const ExtractedText fifth = read(5);
    EXPECT_FALSE(fifth.ocrThrottled);
    const QRect band = m_ocrEngine->calls().back().region;
    EXPECT_EQ(band.width(), 960);
    EXPECT_LE(band.top(), 20 + 5 * 25);
    EXPECT_GE(band.bottom(), 20 + 5 * 25 + 11);
    EXPECT_LT(band.height(), 25);
    const Clock::Duration held = m_extractor.ocrGateOpensIn();
    EXPECT_GT(held, Clock::Duration::zero());
    EXPECT_LT(held, std::chrono::milliseconds(100));

    EXPECT_TRUE(read(6).ocrThrottled) << "another changed row while the gate is shut";
    const std::size_t calls = m_ocrEngine->calls().size();
    const ExtractedText unchanged = read(5);
    EXPECT_FALSE(unchanged.ocrThrottled);
    EXPECT_EQ(unchanged.text, fifth.text);
    EXPECT_EQ(m_ocrEngine->calls().size(), calls) << "nothing new to recognise";
    m_clock.advance(held);
    EXPECT_FALSE(read(6).ocrThrottled);
}

TEST_F(TextExtractorFixture, BrowsersCountTheirPageTextAndAreDemotedWhenSlow)
{
    // Long text beside the page but little in it: recognition.
    auto root = appWithText(QStringLiteral("short page"), R::staticText, true);
    root->m_children[0]->add(R::staticText)->m_text = QString(100, u'x');
    ExtractedText result = m_extractor.extract(frame(), kPid, QStringLiteral("google-chrome"), true);
    EXPECT_EQ(result.source, TextSource::ocr);
    EXPECT_TRUE(m_pauses.empty());

    // An empty page is read again after 1.2 s.
    m_clock.advance(std::chrono::seconds(5));
    root = appWithText(QString(), R::staticText, true);
    result = m_extractor.extract(frame(), kPid, QStringLiteral("firefox"), true);
    ASSERT_EQ(m_pauses.size(), 1u);
    EXPECT_EQ(m_pauses[0], std::chrono::milliseconds(1200));
    EXPECT_GE(result.axMillis, 1200);

    // Eight slow reads of a Chromium browser: demoted once, then no more reads.
    QStringList demoted;
    m_extractor.setOnBrowserDemoted([&](const QString& id, Verdict verdict) {
        demoted << id;
        EXPECT_EQ(verdict, Verdict::slow);
    });
    root = appWithText(QString(50, u'p'), R::staticText, true);
    root->shared().onCall = [this] { m_clock.advance(std::chrono::milliseconds(20)); };
    for (int i = 0; i < 8; ++i) {
        result = m_extractor.extract(frame(), kPid, QStringLiteral("chromium"), true);
        EXPECT_EQ(result.source, TextSource::accessibility);
        EXPECT_GT(result.axMillis, 150);
    }
    EXPECT_EQ(demoted, QStringList{QStringLiteral("chromium")});
    EXPECT_FALSE(m_provider->canReadAX(QStringLiteral("chromium")));
    const int lookups = m_accessibility->lookups();
    result = m_extractor.extract(frame(), kPid, QStringLiteral("chromium"), true);
    EXPECT_EQ(m_accessibility->lookups(), lookups);
    EXPECT_EQ(result.axElements, 0);
}

TEST_F(TextExtractorFixture, AWindowOnAnotherDisplayIsNeverReadFromThisDisplaysPicture)
{
    // The front window, and another window, both on a second display to the right.
    m_windows->setWindows(
        {DesktopWindow{1, kPid, QStringLiteral("editor"), QStringLiteral("Editor"), QStringLiteral("t"), QRect(1920, 0, 960, 540), 0}});
    const ExtractedText front = m_extractor.extract(frame(), kPid, QStringLiteral("editor"), false);
    EXPECT_TRUE(front.text.isEmpty());
    EXPECT_FALSE(front.ocrThrottled);
    const ContextProvider::VisibleWindow other{
        kPid, QStringLiteral("editor"), QStringLiteral("Editor"), QStringLiteral("Notes"), QRect(2000, 100, 480, 270), false};
    EXPECT_FALSE(m_extractor.extractWindow(other, frame(), false, true));
    EXPECT_TRUE(m_ocrEngine->calls().empty());
}

TEST_F(TextExtractorFixture, OtherWindowsUseTheirBoundsAndRecognitionOnlyWhenAllowed)
{
    const ContextProvider::VisibleWindow window{
        kPid, QStringLiteral("editor"), QStringLiteral("Editor"), QStringLiteral("Notes"), QRect(960, 540, 480, 270), false};
    EXPECT_FALSE(m_extractor.extractWindow(window, frame(), false, false));
    const auto result = m_extractor.extractWindow(window, frame(), false, true);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->text, QStringLiteral("recognised"));
    EXPECT_EQ(m_ocrEngine->calls().back().region, QRect(960, 540, 480, 270));

    // By accessibility, found by title.
    auto root = std::make_shared<AccessibleNodeFake>(R::application);
    auto w = root->add(R::window);
    w->m_name = QStringLiteral("Notes");
    w->add(R::textArea)->m_text = QString(45, u'n');
    m_accessibility->setApplication(kPid, root);
    const auto read = m_extractor.extractWindow(window, frame(), true, false);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->source, TextSource::accessibility);
    EXPECT_EQ(read->text, QString(45, u'n'));
}

} // namespace
} // namespace tavrik
