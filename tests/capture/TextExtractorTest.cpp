#include "capture/TextExtractor.h"

#include "CaptureTestSupport.h"

#include "platform/atspi/AccessibilityFake.h"
#include "platform/ocr/TextRecognizerFake.h"

#include <QSet>
#include <gtest/gtest.h>

#include <set>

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

TEST_F(TextExtractorFixture, ABrowsersTextIsItsPageAlone)
{
    const QString page = QStringLiteral("Attendees: Priya Raman, Hannah Okafor and Tomasz Wielgus");
    auto root = appWithText(page, R::staticText, true);
    auto& window = root->m_children[0];
    for (const char* control : {"Minimize", "Close", "Mute tab"})
        window->add(R::button)->m_name = QString::fromLatin1(control);
    window->add(R::tabGroup)->add(R::radioButton)->m_name = QStringLiteral("Memory usage - 24.4 MB");
    window->m_name = QStringLiteral("Team");

    for (const char* browser : {"chromium", "firefox-esr"}) {
        SCOPED_TRACE(browser);
        const ExtractedText result = m_extractor.extract(frame(), kPid, QString::fromLatin1(browser), true);
        EXPECT_EQ(result.source, TextSource::accessibility);
        EXPECT_EQ(result.text, page);
    }
    const ContextProvider::VisibleWindow other{kPid, QStringLiteral("chromium"), QStringLiteral("Chromium"), QStringLiteral("Team"),
                                               QRect(0, 0, 960, 540)};
    const auto secondary = m_extractor.extractWindow(other, frame(), true, false);
    ASSERT_TRUE(secondary);
    EXPECT_EQ(secondary->text, page);

    // Another app that shows a web view keeps all of its window.
    const ExtractedText editor = m_extractor.extract(frame(), kPid, QStringLiteral("editor"), true);
    EXPECT_TRUE(editor.text.contains(QStringLiteral("Minimize")));
    EXPECT_TRUE(editor.text.contains(page));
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
    // The window's own picture, read whole.
    EXPECT_EQ(m_ocrEngine->calls().back().width, 480);
    EXPECT_EQ(m_ocrEngine->calls().back().height, 270);
    EXPECT_EQ(m_ocrEngine->calls().back().region, QRect(0, 0, 480, 270));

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

// Windows drawn on a grey screen: a white client area with rows of ink whose
// blue byte is the window's number, under a darker title bar. The fake engine
// names every row of ink it is shown by that number, so what a reading holds
// tells whose pixels it read.
struct PaintedWindow {
    std::uint8_t number = 0;
    QRect bounds;
    int titleBar = 20;
};

PixelBufferPtr screenOf(const std::vector<PaintedWindow>& backToFront)
{
    auto buffer = std::make_shared<PixelBuffer>(1920, 1080, PixelFormat::bgra);
    const auto fill = [&](const QRect& rect, std::uint8_t b, std::uint8_t g, std::uint8_t r) {
        const QRect cut = rect.intersected(QRect(0, 0, 1920, 1080));
        for (int y = cut.top(); y <= cut.bottom(); ++y) {
            std::uint8_t* row = buffer->row(y);
            for (int x = cut.left(); x <= cut.right(); ++x) {
                row[4 * x] = b;
                row[4 * x + 1] = g;
                row[4 * x + 2] = r;
                row[4 * x + 3] = 255;
            }
        }
    };
    fill(QRect(0, 0, 1920, 1080), 200, 200, 200);
    for (const PaintedWindow& w : backToFront) {
        fill(w.bounds.adjusted(-2, -w.titleBar, 2, 2), 90, 90, 90);
        fill(w.bounds, 255, 255, 255);
        for (int y = w.bounds.top() + 6; y + 10 < w.bounds.bottom(); y += 24)
            fill(QRect(w.bounds.left() + 8, y, w.bounds.width() - 16, 10), w.number, 0, 0);
    }
    return buffer;
}

std::vector<RecognizedLine> rowsByInk(const RecognitionImage& image, const QRect& region, RecognitionLevel)
{
    std::vector<RecognizedLine> lines;
    for (int y = region.top(); y <= region.bottom(); ++y) {
        const std::uint8_t* row = image.data + std::size_t(y) * std::size_t(image.bytesPerRow);
        std::set<int> numbers;
        for (int x = region.left(); x <= region.right(); ++x) {
            const std::uint8_t* p = row + 4 * x;
            if (p[1] == 0 && p[2] == 0)
                numbers.insert(p[0]);
        }
        for (const int number : numbers)
            lines.push_back({QStringLiteral("window %1").arg(number), QRect(region.left(), y, region.width(), 1)});
    }
    return lines;
}

QSet<QString> wordsOf(const QString& text)
{
    const QStringList lines = text.split(u'\n', Qt::SkipEmptyParts);
    return QSet<QString>(lines.begin(), lines.end());
}

// Two terminals overlapping, as a person leaves them: what is read for
// either comes only from the pixels of it that show, whichever has the
// keyboard, read as the front window or as another window.
TEST_F(TextExtractorFixture, AWindowIsReadOnlyWhereItShows)
{
    m_ocrEngine->setAnswer(rowsByInk);
    const PaintedWindow lower{1, QRect(0, 30, 960, 540)};
    const PaintedWindow upper{2, QRect(600, 320, 700, 400)};
    CapturedFrame f;
    f.pixelBuffer = screenOf({lower, upper});
    f.capturedAt = m_clock.now();
    const auto window = [](const PaintedWindow& w, qint64 pid) {
        return DesktopWindow{w.number,
                             pid,
                             QStringLiteral("xterm"),
                             QStringLiteral("XTerm"),
                             QStringLiteral("t"),
                             w.bounds,
                             0,
                             w.bounds.adjusted(-2, -w.titleBar, 2, 2)};
    };
    m_windows->setWindows({window(upper, 43), window(lower, kPid)});
    const QSet<QString> lowerOnly{QStringLiteral("window 1")};
    const QSet<QString> upperOnly{QStringLiteral("window 2")};

    // The lower window given the keyboard without being raised, named by the
    // window manager or found by its process.
    for (const std::uint32_t id : {1u, 0u}) {
        SCOPED_TRACE(id);
        m_clock.advance(std::chrono::seconds(5));
        const ExtractedText front = m_extractor.extract(f, kPid, QStringLiteral("xterm"), false, id);
        EXPECT_EQ(wordsOf(front.text), lowerOnly);
    }
    m_clock.advance(std::chrono::seconds(5));
    EXPECT_EQ(wordsOf(m_extractor.extract(f, 43, QStringLiteral("xterm"), false, 2).text), upperOnly);

    // The lower one as another window beside the upper one in front.
    const auto others = m_provider->otherVisibleWindows(2, 43, {}, 3);
    ASSERT_EQ(others.size(), 1u);
    ASSERT_FALSE(others[0].covered.empty());
    const auto other = m_extractor.extractWindow(others[0], f, false, true);
    ASSERT_TRUE(other);
    EXPECT_EQ(wordsOf(other->text), lowerOnly);

    // Covered whole, with its title bar showing: nothing of it to read, and
    // no other window to offer.
    const PaintedWindow over{2, QRect(0, 30, 960, 540)};
    f.pixelBuffer = screenOf({lower, over});
    m_windows->setWindows({window(over, 43), window(lower, kPid)});
    const std::size_t calls = m_ocrEngine->calls().size();
    EXPECT_TRUE(m_provider->otherVisibleWindows(2, 43, {}, 3).empty());
    ContextProvider::VisibleWindow hidden = others[0];
    hidden.covered = {over.bounds.adjusted(-2, -over.titleBar, 2, 2)};
    EXPECT_FALSE(m_extractor.extractWindow(hidden, f, false, true));
    m_clock.advance(std::chrono::seconds(5));
    EXPECT_TRUE(m_extractor.extract(f, kPid, QStringLiteral("xterm"), false, 1).text.isEmpty());
    EXPECT_EQ(m_ocrEngine->calls().size(), calls);

    // A window the window manager names but does not list is not on screen.
    EXPECT_TRUE(m_extractor.extract(f, kPid, QStringLiteral("xterm"), false, 77).text.isEmpty());
    EXPECT_EQ(m_ocrEngine->calls().size(), calls);
}

// Which windows changed is told by a hash of what each shows of itself: a
// change under a window in front of it is not its own.
TEST(WindowPictureTest, AFingerprintChangesWithWhatTheWindowItselfShows)
{
    const PaintedWindow lower{1, QRect(100, 100, 800, 500)};
    const QRect cover(500, 300, 600, 400);
    const auto print = [&](const PixelBufferPtr& screen, const std::vector<QRect>& covered) {
        return WindowPicture::fingerprint(OCRTextReader::view(*screen), lower.bounds, covered);
    };
    const PixelBufferPtr before = screenOf({lower});
    const auto changedAt = [&](QPoint at) {
        // A fresh picture, no one else's yet.
        auto screen = std::const_pointer_cast<PixelBuffer>(screenOf({lower}));
        screen->row(at.y())[4 * at.x()] ^= 0x40;
        return PixelBufferPtr(screen);
    };
    const struct {
        const char* name;
        PixelBufferPtr screen;
        std::vector<QRect> covered;
        bool same;
    } table[] = {
        {"the same pixels", screenOf({lower}), {cover}, true},
        {"a pixel changed where it shows", changedAt(QPoint(120, 120)), {cover}, false},
        {"a pixel changed under the window in front", changedAt(QPoint(600, 400)), {cover}, true},
        {"a pixel changed at its last column", changedAt(QPoint(899, 120)), {cover}, false},
        {"a pixel changed beside it", changedAt(QPoint(950, 120)), {cover}, true},
    };
    const std::optional<std::uint64_t> first = print(before, {cover});
    ASSERT_TRUE(first);
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(print(row.screen, row.covered) == first, row.same);
    }
    EXPECT_FALSE(print(before, {lower.bounds})) << "covered whole: nothing shows";
    EXPECT_NE(print(before, {}), first) << "uncovered, more of it shows";
}

// A terminal printing fast is read as often as the CPU budget allows, by
// what each reading cost as it ran, and a refused reading waits its turn.
TEST(TextExtractorBudgetTest, RecognitionIsHeldToItsCPUBudgetOverAnyMinute)
{
    ManualClock clock;
    double cpu = 0; // the pipeline thread's, in seconds
    constexpr double kReadingCost = 0.4;
    auto engine = std::make_shared<TextRecognizerFake>();
    engine->setAnswer([&](const RecognitionImage&, const QRect& region, RecognitionLevel) {
        cpu += kReadingCost;
        return std::vector<RecognizedLine>{{QStringLiteral("page"), QRect(region.topLeft(), QSize(10, 10))}};
    });
    auto windows = std::make_shared<WindowListFake>();
    windows->setWindows(
        {DesktopWindow{1, 42, QStringLiteral("xterm"), QStringLiteral("XTerm"), QStringLiteral("t"), QRect(0, 0, 640, 480), 0}});
    auto provider =
        std::make_shared<ContextProvider>(windows, std::make_shared<AccessibilityFake>(), std::make_shared<AccessibilitySwitchFake>(), 1);
    TextExtractor extractor(provider, std::make_shared<OCRTextReader>(engine), clock, {}, [&] { return cpu; });

    std::vector<std::pair<double, double>> readings; // seconds since start, CPU seconds
    int deferred = 0;
    for (int second = 0; second < 240; ++second) {
        CapturedFrame f;
        f.pixelBuffer = test::CaptureFixture::picture(1280, 960, second); // all of it new: read whole
        f.capturedAt = clock.now();
        const double before = cpu;
        const ExtractedText result = extractor.extract(f, 42, QStringLiteral("xterm"), false, 1);
        if (result.ocrDeferred) {
            ++deferred;
            EXPECT_TRUE(result.text.isEmpty());
            EXPECT_EQ(result.source, TextSource::ocr);
            EXPECT_FALSE(result.ocrUsedStreamFrame);
            EXPECT_GT(extractor.budgetOpensIn(), Clock::Duration::zero());
        } else if (!result.ocrThrottled) {
            EXPECT_EQ(result.text, QStringLiteral("page"));
            readings.emplace_back(second, cpu - before);
        }
        clock.advance(std::chrono::seconds(1));
    }
    EXPECT_GT(deferred, 100);
    double total = 0;
    for (const auto& [at, spent] : readings)
        total += spent;
    EXPECT_GE(total, 3 * RecognitionBudget::kSustained) << "the budget is spent, not starved";
    for (int start = 0; start + 60 <= 240; ++start) {
        double spent = 0;
        for (const auto& [at, cost] : readings)
            spent += at >= start && at < start + 60 ? cost : 0;
        EXPECT_LE(spent, RecognitionBudget::kBurst + RecognitionBudget::kSustained + kReadingCost) << "the minute from " << start << " s";
    }

    // Refused, then read once its wait is over.
    CapturedFrame f;
    bool refused = false;
    for (int seed = 1000; seed < 1100 && !refused; ++seed) {
        clock.advance(std::chrono::seconds(1));
        f.pixelBuffer = test::CaptureFixture::picture(1280, 960, seed);
        refused = extractor.extract(f, 42, QStringLiteral("xterm"), false, 1).ocrDeferred;
    }
    ASSERT_TRUE(refused);
    clock.advance(std::max(extractor.budgetOpensIn(), extractor.ocrGateOpensIn()));
    EXPECT_EQ(extractor.extract(f, 42, QStringLiteral("xterm"), false, 1).text, QStringLiteral("page"));

    // Spent, a window seen for the first time (a terminal just opened) is
    // read at once; one already read waits its turn.
    extractor.budget().spend(0, 0, 5.0);
    windows->setWindows(
        {DesktopWindow{2, 43, QStringLiteral("xterm"), QStringLiteral("XTerm"), QStringLiteral("new"), QRect(640, 0, 640, 480), 0},
         DesktopWindow{1, 42, QStringLiteral("xterm"), QStringLiteral("XTerm"), QStringLiteral("t"), QRect(0, 0, 640, 480), 0}});
    clock.advance(std::chrono::seconds(3));
    f.pixelBuffer = test::CaptureFixture::picture(1280, 960, 3000);
    EXPECT_EQ(extractor.extract(f, 43, QStringLiteral("xterm"), false, 2).text, QStringLiteral("page"));
    clock.advance(std::chrono::seconds(3));
    f.pixelBuffer = test::CaptureFixture::picture(1280, 960, 3001);
    EXPECT_TRUE(extractor.extract(f, 43, QStringLiteral("xterm"), false, 2).ocrDeferred);
}

// Only a window's very first reading is free: a window resized every three
// seconds for a minute, or read in changed areas of new sizes where no window
// list tells where it is, is held to the budget like any other reading.
TEST(TextExtractorBudgetTest, AReadingIsChargedWhateverItsKey)
{
    constexpr double kReadingCost = 0.3;
    const struct {
        const char* name;
        bool windowList; // else: what changed, as on Wayland
    } table[] = {{"a window resized", true}, {"changed areas of new sizes", false}};
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        ManualClock clock;
        double cpu = 0;
        auto engine = std::make_shared<TextRecognizerFake>();
        engine->setAnswer([&](const RecognitionImage&, const QRect& region, RecognitionLevel) {
            cpu += kReadingCost;
            return std::vector<RecognizedLine>{{QStringLiteral("page"), QRect(region.topLeft(), QSize(10, 10))}};
        });
        auto windows = std::make_shared<WindowListFake>();
        auto provider = std::make_shared<ContextProvider>(windows, std::make_shared<AccessibilityFake>(),
                                                          std::make_shared<AccessibilitySwitchFake>(), 1);
        TextExtractor extractor(provider, std::make_shared<OCRTextReader>(engine), clock, {}, [&] { return cpu; });
        double spent = 0;
        int deferred = 0;
        for (int step = 0; step < 20; ++step) {
            const QRect area(0, 0, 600 + 10 * step, 400 + 5 * step);
            CapturedFrame f;
            f.pixelBuffer = test::CaptureFixture::picture(1920, 1080, step);
            f.capturedAt = clock.now();
            if (row.windowList)
                windows->setWindows({DesktopWindow{1, 42, QStringLiteral("xterm"), QStringLiteral("XTerm"), QStringLiteral("t"), area, 0}});
            else
                f.dirtyRects = {QRectF(area)};
            const double before = cpu;
            deferred += extractor.extract(f, 42, QStringLiteral("xterm"), false, row.windowList ? 1 : 0).ocrDeferred ? 1 : 0;
            spent += cpu - before;
            clock.advance(std::chrono::seconds(3));
        }
        EXPECT_GT(deferred, 0);
        EXPECT_LE(spent, kReadingCost + RecognitionBudget::kBurst + RecognitionBudget::kSustained)
            << "the first reading, the bucket and its minute";
        EXPECT_GE(spent, RecognitionBudget::kSustained) << "the budget is spent, not starved";
        EXPECT_EQ(extractor.reader().regionCount(), 1u) << "one window, one region";
    }
}

TEST(RecognitionBudgetTest, FillsAtItsRateUpToItsBurstAndLearnsWhatAPixelCosts)
{
    ManualClock clock;
    RecognitionBudget budget(clock);
    EXPECT_DOUBLE_EQ(budget.available(), RecognitionBudget::kBurst);
    EXPECT_EQ(budget.waitFor(1, RecognitionBudget::kBurst), Clock::Duration::zero());
    budget.spend(1, 1000, RecognitionBudget::kBurst + 0.5); // in debt
    // Filling at kSustained a minute (3 s: 0.05 s a second): 0.5 s of debt
    // and 0.05 s wanted take 11 s.
    EXPECT_EQ(budget.waitFor(1, 0.05), std::chrono::milliseconds(11000));
    // A larger reading waits for kStartLevel only, then runs into debt: were
    // it to wait for all it costs, a window changing about as fast as the
    // bucket fills would never catch up.
    EXPECT_EQ(budget.waitFor(1, 10), budget.waitFor(1, RecognitionBudget::kStartLevel));
    clock.advance(std::chrono::minutes(5));
    EXPECT_DOUBLE_EQ(budget.available(), RecognitionBudget::kBurst);

    const double before = budget.estimate(1'000'000);
    for (int i = 0; i < 40; ++i)
        budget.spend(1, 1'000'000, 0.5);
    EXPECT_NEAR(budget.estimate(1'000'000), 0.5, 0.01);
    EXPECT_NE(before, budget.estimate(1'000'000));
    EXPECT_EQ(budget.estimate(0), 0);
}

// A page paged in one window and a terminal printing in another: the page,
// refused, holds the next turn, so the terminal's small readings cannot take
// every refill while it waits for a full bucket.
TEST(RecognitionBudgetTest, AReadingRefusedHoldsTheNextTurn)
{
    ManualClock clock;
    RecognitionBudget budget(clock);
    constexpr std::int64_t kPage = 1;
    constexpr std::int64_t kTerminal = 2;
    budget.spend(kTerminal, 0, RecognitionBudget::kBurst); // empty
    ASSERT_GT(budget.waitFor(kPage, 2.0), Clock::Duration::zero());
    budget.refuse(kPage, 2.0);
    EXPECT_EQ(budget.heldOpensIn(), budget.waitFor(kPage, 2.0));

    int terminalReadings = 0;
    int seconds = 0;
    // Each second both ask, as the extractor does, and are refused again; the
    // terminal refused must not take the turn over, or each would refuse the
    // other for ever.
    for (; budget.waitFor(kPage, 2.0) > Clock::Duration::zero(); ++seconds) {
        budget.refuse(kPage, 2.0);
        clock.advance(std::chrono::seconds(1));
        if (budget.waitFor(kTerminal, 0.05) == Clock::Duration::zero()) {
            budget.spend(kTerminal, 100, 0.05);
            ++terminalReadings;
        } else {
            budget.refuse(kTerminal, 0.05);
        }
        ASSERT_LT(seconds, 60) << "the page never had its turn";
    }
    EXPECT_EQ(terminalReadings, 0);
    EXPECT_LE(seconds, 21);
    budget.spend(kPage, 1000, 2.0);
    EXPECT_EQ(budget.heldOpensIn(), Clock::Duration::zero());

    // A small reading refused holds back only what it needs.
    clock.advance(std::chrono::minutes(1));
    budget.spend(kTerminal, 0, 0.95);
    budget.refuse(kPage, 0.5);
    EXPECT_EQ(budget.waitFor(kTerminal, 0.06), std::chrono::milliseconds(2200)) << "0.16 s wanted, 0.05 s there";
    EXPECT_EQ(budget.waitFor(kPage, 0.5), std::chrono::milliseconds(1000)) << "its start level";

    // A turn not taken within kHoldFor lapses: the window may be gone.
    clock.advance(RecognitionBudget::kHoldFor);
    EXPECT_EQ(budget.heldOpensIn(), Clock::Duration::zero());
    EXPECT_EQ(budget.waitFor(kTerminal, 0.06), Clock::Duration::zero());
}

} // namespace
} // namespace tavrik
