#include "capture/FrameProcessor.h"
#include "database/CaptureStore.h"

#include "capture/CaptureTestSupport.h"
#include "capture/CaptureWriter.h"
#include "capture/FramePipeline.h"
#include "capture/FrameStore.h"
#include "common/Log.h"
#include "platform/atspi/AccessibilityFake.h"
#include "platform/ocr/TextRecognizerFake.h"

#include <gtest/gtest.h>

#include <cstring>

namespace tavrik {

void PrintTo(const FramePipeline::Retry& retry, std::ostream* out)
{
    *out << retry.after.count() << " ms" << (retry.backOff ? ", backing off" : "");
}

namespace {

using R = AccessibleRole;

TEST(FrameProcessorRulesTest, ExcludedSites)
{
    const struct {
        const char* address;
        QStringList sites;
        bool excluded;
    } table[] = {
        {"mail.Example.com/inbox", {QStringLiteral("EXAMPLE.com ")}, true}, // no scheme, subdomain, mixed case, trailing space
        {"https://example.com", {QStringLiteral("example.com")}, true},
        {"https://notexample.com", {QStringLiteral("example.com")}, false}, // ends with the name, no dot before it
        {"https://example.com", {QStringLiteral("  \t"), QStringLiteral("other.org")}, false},
        {"https://example.com", {}, false},
        {"not a url at all", {QStringLiteral("url")}, false},
        // International names compare in ACE form, whichever form was stored.
        {"https://www.bücher.example/a", {QStringLiteral("xn--bcher-kva.example")}, true},
        {"https://xn--bcher-kva.example/a", {QStringLiteral("Bücher.example")}, true},
        {"https://shop.BÜCHER.example", {QStringLiteral("bücher.example")}, true},
        {"https://bucher.example", {QStringLiteral("bücher.example")}, false},
        {"http://example.com:8080/admin", {QStringLiteral("example.com")}, true},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.address);
        EXPECT_EQ(FrameProcessor::isExcludedSite(QString::fromUtf8(row.address), row.sites), row.excluded);
    }
}

TEST(FrameProcessorRulesTest, ExcludedTitles)
{
    const QString title = QStringLiteral("Final RESUME for June");
    EXPECT_TRUE(FrameProcessor::isExcludedTitle(title, {QStringLiteral("résumé")}));
    EXPECT_TRUE(FrameProcessor::isExcludedTitle(title, {QStringLiteral("   "), QStringLiteral(" resume\t")}));
    EXPECT_FALSE(FrameProcessor::isExcludedTitle(title, {QStringLiteral("   ")}));
    EXPECT_FALSE(FrameProcessor::isExcludedTitle(title, {QStringLiteral("july")}));
}

class FrameProcessorTest : public test::CaptureFixture {
protected:
    static constexpr qint32 kFrontPid = 7;
    static constexpr qint32 kOtherPid = 8;

    void SetUp() override
    {
        CaptureFixture::SetUp();
        m_store = std::make_unique<FrameStore>(segmentsFolder(), m_database, m_metrics, cipher(), 0, FrameStore::Options{&m_clock, {}});
        m_writer = std::make_shared<CaptureWriter>(m_database, m_metrics, m_clock);
        m_extractor = std::make_shared<TextExtractor>(
            m_provider, std::make_shared<OCRTextReader>(m_ocrEngine), m_clock, [this](std::chrono::milliseconds d) { m_clock.advance(d); },
            [this] { return m_cpu; });
        m_processor = std::make_unique<FrameProcessor>(
            m_provider, m_extractor, m_writer, m_store.get(), m_metrics, [] { return true; }, m_clock);
        m_processor->setWatchList([this](const QString& text, const QString& app, const QDateTime&) { m_scanned << app + u':' + text; });
        setFront(QStringLiteral("Notes"), QStringLiteral("front window text that is long enough to keep"));
    }

    // The front window: app "editor" with one text element.
    std::shared_ptr<AccessibleNodeFake> setFront(const QString& title, const QString& text)
    {
        m_windows->setActiveWindow(
            DesktopWindow{1, kFrontPid, QStringLiteral("editor"), QStringLiteral("Editor"), title, QRect(0, 0, 900, 600), 0});
        auto root = std::make_shared<AccessibleNodeFake>(R::application);
        auto window = root->add(R::window);
        window->m_name = title;
        window->m_states.active = true;
        window->add(R::textArea)->m_text = text;
        m_accessibility->setApplication(kFrontPid, root);
        m_frontWindow = window;
        return window;
    }

    // A private browser window in front.
    void setPrivateFront()
    {
        setFront(QStringLiteral("Bank - Chromium (Incognito)"), QString());
        m_windows->setActiveWindow(DesktopWindow{1, kFrontPid, QStringLiteral("org.chromium.Chromium"), QStringLiteral("Chromium"),
                                                 QStringLiteral("Bank - Chromium (Incognito)"), QRect(0, 0, 900, 600), 0});
    }

    // Another window beside it, read by accessibility.
    void setOther(const QString& title, const QString& text)
    {
        m_windows->setWindows(
            {DesktopWindow{1, kFrontPid, QStringLiteral("editor"), QStringLiteral("Editor"), QStringLiteral("Notes"), QRect(0, 0, 900, 600),
                           0},
             DesktopWindow{2, kOtherPid, QStringLiteral("terminal"), QStringLiteral("Terminal"), title, QRect(900, 0, 900, 600), 0}});
        auto root = std::make_shared<AccessibleNodeFake>(R::application);
        auto window = root->add(R::window);
        window->m_name = title;
        window->add(R::textArea)->m_text = text;
        m_accessibility->setApplication(kOtherPid, root);
    }

    CapturedFrame nextFrame(std::uint32_t displayID = 0)
    {
        m_clock.advance(std::chrono::seconds(1));
        CapturedFrame f = frame(picture(128, 72, m_seed++), m_clock.now(), displayID);
        if (displayID != 0)
            f.displayBounds = QRectF(1920, 0, 1920, 1080);
        return f;
    }

    std::vector<CaptureRecord> rows()
    {
        m_writer->flush();
        // A flush the writer's timer queued while the clock moved may still
        // be writing what the one above found gone.
        m_writer->waitForQueuedFlushes();
        std::vector<CaptureRecord> result;
        m_database->captures().allCaptures([&](const CaptureRecord& r) { result.push_back(r); });
        return result;
    }

    // Windows side by side, each showing a line of ink whose blue byte is
    // what it shows and whose length is how it is drawn; the engine reads
    // every line of ink as "shows <blue byte>" and costs m_readingCost.
    struct Tile {
        std::uint32_t id;
        int shows = 1;
        int drawn = 0;
    };
    static QRect tileBounds(std::uint32_t id) { return QRect(int(id % 5) * 384, 340, 380, 700); }
    static QString tileTitle(std::uint32_t id) { return QStringLiteral("tile %1").arg(id); }

    void setTiles(std::initializer_list<std::uint32_t> ids)
    {
        std::vector<DesktopWindow> windows{DesktopWindow{1, kFrontPid, QStringLiteral("editor"), QStringLiteral("Editor"),
                                                         QStringLiteral("Notes"), QRect(0, 0, 1920, 300), 0}};
        for (const std::uint32_t id : ids)
            windows.push_back(DesktopWindow{id, qint64(100 + id), QStringLiteral("term%1").arg(id), QStringLiteral("Term"), tileTitle(id),
                                            tileBounds(id), 0});
        m_windows->setWindows(windows);
        m_ocrEngine->setAnswer([this](const RecognitionImage& image, const QRect& region, RecognitionLevel) {
            m_cpu += m_readingCost;
            std::vector<RecognizedLine> lines;
            for (int y = region.top(); y <= region.bottom(); ++y) {
                const std::uint8_t* p = image.data + std::size_t(y) * std::size_t(image.bytesPerRow) + 4 * std::size_t(region.left() + 60);
                if (p[1] != 0)
                    continue;
                if (!lines.empty() && lines.back().box.bottom() == y - 1)
                    lines.back().box.setBottom(y);
                else
                    lines.push_back({QStringLiteral("shows %1").arg(p[0]), QRect(region.left(), y, region.width(), 1)});
            }
            return lines;
        });
    }

    CapturedFrame tiled(const std::vector<Tile>& tiles)
    {
        auto buffer = std::make_shared<PixelBuffer>(1920, 1080, PixelFormat::bgra);
        for (int y = 0; y < 1080; ++y)
            std::memset(buffer->row(y), 255, 4 * 1920);
        for (const Tile& tile : tiles) {
            const QRect bounds = tileBounds(tile.id);
            for (int y = bounds.top() + 20; y < bounds.top() + 30; ++y) {
                for (int x = bounds.left() + 40; x < bounds.left() + 200 + tile.drawn; ++x) {
                    std::uint8_t* p = buffer->row(y) + 4 * x;
                    p[0] = std::uint8_t(tile.shows);
                    p[1] = p[2] = 0;
                }
            }
        }
        return frame(buffer, m_clock.now(), 0);
    }

    int recordsOf(const QString& title)
    {
        int count = 0;
        for (const CaptureRecord& r : rows())
            count += r.windowTitle == title ? 1 : 0;
        return count;
    }

    ManualClock m_clock;
    double m_cpu = 0; // the pipeline thread's, in seconds
    double m_readingCost = 0;
    std::shared_ptr<WindowListFake> m_windows = std::make_shared<WindowListFake>();
    std::shared_ptr<AccessibilityFake> m_accessibility = std::make_shared<AccessibilityFake>();
    std::shared_ptr<ContextProvider> m_provider =
        std::make_shared<ContextProvider>(m_windows, m_accessibility, std::make_shared<AccessibilitySwitchFake>(), 1);
    std::shared_ptr<TextRecognizerFake> m_ocrEngine = std::make_shared<TextRecognizerFake>();
    std::unique_ptr<FrameStore> m_store;
    std::shared_ptr<CaptureWriter> m_writer;
    std::shared_ptr<TextExtractor> m_extractor;
    std::unique_ptr<FrameProcessor> m_processor;
    std::shared_ptr<AccessibleNodeFake> m_frontWindow;
    QStringList m_scanned;
    int m_seed = 0;
};

TEST_F(FrameProcessorTest, AFocusedPasswordFieldDropsTheFrameAndNothingElseIsRead)
{
    setOther(QStringLiteral("shell"), QStringLiteral("another window's text, long enough to be kept"));
    auto field = m_frontWindow->add(R::secureTextField);
    field->m_states.focused = true;
    m_processor->process(nextFrame());
    EXPECT_EQ(m_metrics->counters().droppedPrivate, 1);
    EXPECT_EQ(m_windows->listings(), 0); // other windows were not even listed
    EXPECT_TRUE(rows().empty());

    // The same for an excluded title word and an excluded site.
    field->m_states.focused = false;
    m_processor->setExcludedTitles({QStringLiteral("notes")});
    m_processor->process(nextFrame());
    EXPECT_EQ(m_metrics->counters().droppedPrivate, 2);
    EXPECT_TRUE(rows().empty());
}

TEST_F(FrameProcessorTest, ABrowserPageOnAnExcludedSiteStoresNothing)
{
    // A Chromium window whose page is on an international host, reached on a port.
    m_windows->setActiveWindow(DesktopWindow{1, kFrontPid, QStringLiteral("google-chrome"), QStringLiteral("Google-chrome"),
                                             QStringLiteral("Kasse"), QRect(0, 0, 900, 600), 0});
    auto root = std::make_shared<AccessibleNodeFake>(R::application);
    auto window = root->add(R::window);
    window->m_name = QStringLiteral("Kasse");
    window->m_states.active = true;
    auto page = window->add(R::webArea);
    page->add(R::textArea)->m_text = QStringLiteral("the basket and the card number form, long enough to keep");
    m_accessibility->setApplication(kFrontPid, root);

    const struct {
        const char* url;
        QStringList sites;
    } table[] = {
        {"https://kasse.bücher.example/pay", {QStringLiteral("bücher.example")}}, // stored before hosts were kept in ACE
        {"https://kasse.xn--bcher-kva.example/pay", {QStringLiteral("xn--bcher-kva.example")}},
        {"https://shop.example.com:8443/pay", {QStringLiteral("example.com")}}, // typed as "example.com:8443"
    };
    int dropped = 0;
    for (const auto& row : table) {
        SCOPED_TRACE(row.url);
        page->m_documentAttributes = {{QStringLiteral("URI"), QString::fromUtf8(row.url)}};
        m_processor->setExcludedSites(row.sites);
        m_processor->process(nextFrame());
        EXPECT_EQ(m_metrics->counters().droppedPrivate, ++dropped);
        EXPECT_TRUE(rows().empty());
    }

    // Another site is kept, with its address.
    page->m_documentAttributes = {{QStringLiteral("URI"), QStringLiteral("https://news.example.org/")}};
    m_processor->process(nextFrame());
    const auto stored = rows();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].url, QStringLiteral("https://news.example.org/"));
}

TEST_F(FrameProcessorTest, ACleanFrameIsStoredOnceForAllItsRecords)
{
    setOther(QStringLiteral("shell"), QStringLiteral("another window's text, long enough to be kept"));
    m_processor->process(nextFrame());
    const auto stored = rows();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].bundleID, QStringLiteral("editor"));
    EXPECT_EQ(stored[0].windowTitle, QStringLiteral("Notes"));
    EXPECT_EQ(stored[0].source, TextSource::accessibility);
    EXPECT_EQ(stored[0].text, QStringLiteral("front window text that is long enough to keep"));
    EXPECT_EQ(stored[0].textHash, fnv1a64(stored[0].text));
    EXPECT_EQ(stored[1].bundleID, QStringLiteral("terminal"));
    ASSERT_TRUE(stored[0].segmentID);
    EXPECT_EQ(stored[0].segmentID, stored[1].segmentID);
    EXPECT_EQ(stored[0].frameTime, stored[1].frameTime);
    const CaptureCounters c = m_metrics->counters();
    EXPECT_EQ(c.framesEncoded, 1);
    EXPECT_EQ(c.extractedAX, 1);
    EXPECT_EQ(c.secondaryWindowsRead, 1);
    EXPECT_EQ(c.redactedFrames, 0);
    EXPECT_EQ(m_scanned.size(), 2);
}

TEST_F(FrameProcessorTest, AnythingRedactedKeepsTheFrameOutOfTheVideo)
{
    setFront(QStringLiteral("Config"), QStringLiteral("database settings\npassword: hunter22\nport 5432"));
    m_processor->process(nextFrame());
    auto stored = rows();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].text, QStringLiteral("database settings password: [REDACTED] port 5432"));
    EXPECT_FALSE(stored[0].segmentID);
    EXPECT_FALSE(stored[0].frameTime);
    EXPECT_EQ(m_metrics->counters().redactions, 1);
    EXPECT_EQ(m_metrics->counters().redactedFrames, 1);

    // Only another window had something removed: still no frame for any record.
    setFront(QStringLiteral("Notes"), QStringLiteral("clean front text that is long enough to be kept"));
    setOther(QStringLiteral("shell"), QStringLiteral("export TOKEN=abcd1234efgh and more text to pass forty"));
    m_processor->process(nextFrame());
    stored = rows();
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_FALSE(stored[1].segmentID);
    EXPECT_FALSE(stored[2].segmentID);
    EXPECT_TRUE(stored[2].text.contains(QStringLiteral("[REDACTED]")));
    EXPECT_EQ(m_metrics->counters().framesEncoded, 0);
    EXPECT_EQ(m_metrics->counters().redactedFrames, 1); // other windows do not count frames
    EXPECT_EQ(m_metrics->counters().redactions, 2);
}

TEST_F(FrameProcessorTest, ADuplicateFrontRecordLetsTheNewOtherRecordStoreTheFrame)
{
    m_processor->process(nextFrame());
    ASSERT_EQ(rows().size(), 1u);
    m_scanned.clear();
    setOther(QStringLiteral("shell"), QStringLiteral("another window's text, long enough to be kept"));
    m_processor->process(nextFrame());
    const auto stored = rows();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[1].bundleID, QStringLiteral("terminal"));
    EXPECT_TRUE(stored[1].segmentID);
    EXPECT_EQ(m_metrics->counters().framesEncoded, 2);
    EXPECT_EQ(m_scanned, QStringList{QStringLiteral("Terminal:another window's text, long enough to be kept")});
}

TEST_F(FrameProcessorTest, EmptyTextAndTruncatedReads)
{
    setFront(QStringLiteral("Blank"), QStringLiteral(" \n\t "));
    m_ocrEngine->setLines({{QStringLiteral("   "), QRect(0, 0, 1, 1)}});
    m_processor->process(nextFrame());
    EXPECT_EQ(m_metrics->counters().extractedEmpty, 1);
    EXPECT_EQ(m_metrics->counters().lastTextCharacters, 0);
    EXPECT_TRUE(rows().empty());

    // A read that ran out of time keeps its whole text but hashes 3,000 characters.
    auto window = setFront(QStringLiteral("Long"), QString(5000, u'a'));
    // The second element answers so slowly that the time is up after it.
    auto slow = std::make_shared<AccessibleNodeFake::Shared>();
    slow->onCall = [this, done = false]() mutable {
        if (!std::exchange(done, true))
            m_clock.advance(std::chrono::seconds(1));
    };
    auto tail = std::make_shared<AccessibleNodeFake>(R::staticText, slow);
    tail->m_text = QStringLiteral("tail");
    window->m_children.push_back(tail);
    window->add(R::staticText)->m_text = QStringLiteral("never reached");
    m_processor->process(nextFrame());
    const auto stored = rows();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].text, QString(5000, u'a') + QStringLiteral(" tail"));
    EXPECT_EQ(stored[0].textHash, fnv1a64(QString(3000, u'a')));
}

// Alt+Tab while the frame waits its turn: it is read with the windows it was
// captured with, so what it shows is filed under the window that showed it.
TEST_F(FrameProcessorTest, AFrameIsReadWithTheWindowsOfTheMomentItWasCaptured)
{
    const DesktopWindow notes{
        1, kFrontPid, QStringLiteral("editor"), QStringLiteral("Editor"), QStringLiteral("Notes"), QRect(0, 0, 900, 600), 0};
    m_windows->setWindows({notes});
    CapturedFrame waiting = nextFrame();
    waiting.windows = m_windows->snapshot();

    setOther(QStringLiteral("shell"), QStringLiteral("another window's text, long enough to be kept"));
    const DesktopWindow shell{
        2, kOtherPid, QStringLiteral("terminal"), QStringLiteral("Terminal"), QStringLiteral("shell"), QRect(900, 0, 900, 600), 0};
    m_windows->setWindows({shell});
    m_windows->setActiveWindow(shell);
    m_processor->process(waiting);

    const auto stored = rows();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].windowTitle, QStringLiteral("Notes"));
    EXPECT_EQ(stored[0].text, QStringLiteral("front window text that is long enough to keep"));
}

// A window just opened is often named active only after its first picture
// was kept: a list that names no front window gives way to the list now.
TEST_F(FrameProcessorTest, AFrameWhoseListNamesNoFrontWindowIsReadWithTheListNow)
{
    const DesktopWindow notes{
        1, kFrontPid, QStringLiteral("editor"), QStringLiteral("Editor"), QStringLiteral("Notes"), QRect(0, 0, 900, 600), 0};
    m_windows->setWindows({notes});
    m_windows->setActiveWindow(std::nullopt);
    CapturedFrame early = nextFrame();
    early.windows = m_windows->snapshot();
    m_windows->setActiveWindow(notes);
    m_processor->process(early);

    const auto stored = rows();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].windowTitle, QStringLiteral("Notes"));
    EXPECT_EQ(m_metrics->counters().droppedNoContext, 0);
}

TEST_F(FrameProcessorTest, AFrameRefusedByTheRecognitionGateAsksToBeTriedAgainWhenItOpens)
{
    // Too little accessibility text: the front window is read by recognition.
    setFront(QStringLiteral("Terminal"), QStringLiteral("$"));
    m_ocrEngine->setLines({{QStringLiteral("make test passed in four minutes"), QRect(0, 0, 10, 10)}});
    // At the display's own size the window is read whole: the gate's full two seconds.
    EXPECT_EQ(m_processor->process(frame(picture(1920, 1080, 41), m_clock.now(), 0)), std::nullopt);
    m_clock.advance(std::chrono::milliseconds(300)); // 0.3 s after the recognition
    CapturedFrame refused = frame(picture(1920, 1080, 42), m_clock.now(), 0);
    EXPECT_EQ(m_processor->process(refused), FramePipeline::RetryAfter(std::chrono::milliseconds(1700)));
    EXPECT_EQ(m_metrics->counters().ocrThrottled, 1);
    EXPECT_EQ(rows().size(), 1u);

    // A refusal for any other reason is final.
    m_processor->setExcludedTitles({QStringLiteral("terminal")});
    EXPECT_EQ(m_processor->process(nextFrame()), std::nullopt);
    EXPECT_EQ(m_metrics->counters().droppedPrivate, 1);
}

// Spent: the front window is put off, counted and logged in the minute's
// report, and the frame comes back when the budget allows it.
TEST_F(FrameProcessorTest, AFrameRefusedForTheRecognitionBudgetComesBackWhenItAllows)
{
    setFront(QStringLiteral("Terminal"), QStringLiteral("$"));
    m_ocrEngine->setLines({{QStringLiteral("make test passed in four minutes"), QRect(0, 0, 10, 10)}});
    // Seen once: a window's first reading never waits.
    m_processor->process(frame(picture(1920, 1080, 40), m_clock.now(), 0));
    m_clock.advance(std::chrono::seconds(3));
    NothingStoredReport report(m_metrics, m_clock);
    m_extractor->budget().spend(0, 0, 2 * RecognitionBudget::kBurst);
    const std::size_t calls = m_ocrEngine->calls().size();

    const FramePipeline::RetryAfter retry = m_processor->process(frame(picture(1920, 1080, 41), m_clock.now(), 0));
    ASSERT_TRUE(retry);
    EXPECT_GE(retry->after, FrameProcessor::kMinimumRetry);
    EXPECT_EQ(retry->after, m_extractor->budgetOpensIn()) << "the front window holds the turn: its wait is the budget's";
    EXPECT_FALSE(retry->backOff);
    EXPECT_EQ(m_metrics->counters().ocrDeferred, 1);
    EXPECT_EQ(m_metrics->counters().ocrThrottled, 0);
    EXPECT_EQ(m_ocrEngine->calls().size(), calls);
    EXPECT_EQ(rows().size(), 1u) << "the first reading only";
    EXPECT_TRUE(report.check().contains(QStringLiteral("ocrDeferred +1")));

    m_clock.advance(retry->after);
    EXPECT_EQ(m_processor->process(frame(picture(1920, 1080, 41), m_clock.now(), 0)), std::nullopt);
    EXPECT_GT(m_ocrEngine->calls().size(), calls) << "read once the budget allowed";
}

// A terminal behind, refused for the budget, holds its next turn; the front
// window printing every second is then refused for it too, yet the one
// behind is still read when its turn comes, rather than never.
TEST_F(FrameProcessorTest, AWindowBehindThatHoldsTheBudgetsTurnIsReadWhileTheFrontOneWaits)
{
    setFront(QStringLiteral("Terminal"), QStringLiteral("$"));
    setOther(QStringLiteral("Logs"), QString());
    // Two terminals side by side, each showing one line of ink whose blue
    // byte is its number; the engine reads every line of ink it is shown.
    m_ocrEngine->setAnswer([](const RecognitionImage& image, const QRect& region, RecognitionLevel) {
        std::vector<RecognizedLine> lines;
        for (int y = region.top(); y <= region.bottom(); ++y) {
            const std::uint8_t* p = image.data + std::size_t(y) * std::size_t(image.bytesPerRow) + 4 * std::size_t(region.left() + 60);
            if (p[1] == 0 && (lines.empty() || lines.back().box.bottom() < y - 1))
                lines.push_back({QStringLiteral("line %1").arg(p[0]), QRect(region.left(), y, region.width(), 1)});
            else if (p[1] == 0)
                lines.back().box.setBottom(y);
        }
        return lines;
    });
    const auto screen = [&](int front, int other) {
        auto buffer = std::make_shared<PixelBuffer>(1800, 600, PixelFormat::bgra);
        for (int y = 0; y < 600; ++y)
            std::memset(buffer->row(y), 255, 4 * 1800);
        // `printed` lines, as a terminal that has printed them.
        for (const auto& [left, printed] : {std::pair{0, front}, std::pair{900, other}}) {
            for (int line = 0; line < printed % 20 + 1; ++line) {
                for (int y = 20 + line * 25; y < 30 + line * 25; ++y) {
                    for (int x = left + 40; x < left + 600; ++x) {
                        std::uint8_t* p = buffer->row(y) + 4 * x;
                        p[0] = std::uint8_t(left / 9 + line + 1);
                        p[1] = p[2] = 0;
                    }
                }
            }
        }
        return buffer;
    };
    m_windows->setMainDisplayFrame(QRect(0, 0, 1800, 600));
    const auto logsRows = [&] {
        int count = 0;
        for (const CaptureRecord& r : rows())
            count += r.windowTitle == QStringLiteral("Logs") ? 1 : 0;
        return count;
    };
    m_clock.advance(std::chrono::seconds(1));
    // Two whole readings at the start: the second waits for the first's cost.
    const PixelBufferPtr first = screen(1, 101);
    m_processor->process(frame(first, m_clock.now(), 0));
    m_clock.advance(std::chrono::seconds(2));
    m_processor->process(frame(first, m_clock.now(), 0));
    ASSERT_EQ(logsRows(), 1);

    // Spent; the window behind changes while the front one shows the same.
    m_extractor->budget().spend(0, 0, 2 * RecognitionBudget::kBurst);
    m_clock.advance(std::chrono::seconds(1));
    EXPECT_TRUE(m_processor->process(frame(screen(1, 102), m_clock.now(), 0)));
    const std::int64_t deferred = m_metrics->counters().ocrDeferred;
    EXPECT_EQ(deferred, 1) << "the window behind, put off";
    // From now on the front window prints every second.
    int second = 0;
    for (; logsRows() < 2 && second < 120; ++second) {
        m_clock.advance(std::chrono::seconds(1));
        m_processor->process(frame(screen(2 + second, 102), m_clock.now(), 0));
    }
    EXPECT_EQ(logsRows(), 2) << "the window behind was never read";
    EXPECT_LT(second, int(std::chrono::duration_cast<std::chrono::seconds>(RecognitionBudget::kHoldFor).count()))
        << "read only once its turn lapsed";
    EXPECT_GT(m_metrics->counters().ocrDeferred, deferred) << "the front window waited its turn";
}

// A still screen sends no further frame, so a frame that stored nothing for
// a reason that can pass is handed back after the recognition gate's
// interval, to be backed off; a private or excluded front window is final.
TEST_F(FrameProcessorTest, WhatCanPassAsksToBeTriedAgain)
{
    const auto noWindow = [this] { m_windows->setActiveWindow(std::nullopt); };
    const auto noText = [this] { setFront(QStringLiteral("Terminal"), QStringLiteral("$")); };
    const auto privateWindow = [this] { setPrivateFront(); };
    const auto excluded = [this] {
        setFront(QStringLiteral("Payroll"), QString());
        m_processor->setExcludedTitles({QStringLiteral("payroll")});
    };
    const struct {
        const char* name;
        std::function<void()> arrange;
        FramePipeline::RetryAfter retry;
    } table[] = {
        {"no front window", noWindow, FramePipeline::Retry(FrameProcessor::kRetryInterval, true)},
        {"no text from the front window", noText, FramePipeline::Retry(FrameProcessor::kRetryInterval, true)},
        {"private front window", privateWindow, std::nullopt},
        {"excluded title", excluded, std::nullopt},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        m_processor->setExcludedTitles({});
        row.arrange();
        m_clock.advance(std::chrono::seconds(5)); // the recognition gate is open
        EXPECT_EQ(m_processor->process(nextFrame()), row.retry);
    }
    EXPECT_TRUE(rows().empty());
}

// When the front window gives no text, the windows behind it are still read
// and stored, and the frame is not asked for again.
TEST_F(FrameProcessorTest, AnEmptyFrontWindowDoesNotHideTheWindowsBehindIt)
{
    setFront(QStringLiteral("Terminal"), QStringLiteral("$"));
    setOther(QStringLiteral("shell"), QStringLiteral("the window behind shows a long build log worth keeping"));
    EXPECT_EQ(m_processor->process(nextFrame()), std::nullopt);
    const auto stored = rows();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].bundleID, QStringLiteral("terminal"));
    EXPECT_TRUE(stored[0].segmentID) << "a clean frame goes into the video through the window behind";
    EXPECT_EQ(m_metrics->counters().extractedEmpty, 1);
    EXPECT_EQ(m_metrics->counters().secondaryWindowsRead, 1);
}

// The rule through the real pipeline on the manual clock: a still screen
// whose front window gives no text is read again, each wait twice the one
// before up to the pipeline's longest, for as long as no newer frame came.
TEST_F(FrameProcessorTest, AStillScreenThatGaveNothingIsReadAgainLessAndLessOften)
{
    FramePipeline pipeline(*m_metrics, m_clock);
    pipeline.setProcessor([this](const CapturedFrame& f) { return m_processor->process(f); });
    const auto submit = [&] {
        pipeline.submit(nextFrame());
        pipeline.processingQueue().waitUntilIdle();
    };
    const auto advance = [&](Clock::Duration by) {
        m_clock.advance(by);
        pipeline.processingQueue().waitUntilIdle();
    };
    const auto recognitions = [&] { return m_ocrEngine->calls().size(); };

    const auto tries = [&] { return m_metrics->counters().extractedEmpty; };

    setFront(QStringLiteral("Terminal"), QStringLiteral("$"));
    submit();
    ASSERT_EQ(tries(), 1);
    Clock::Duration wait = FrameProcessor::kRetryInterval;
    for (std::int64_t i = 2; i <= 9; ++i) {
        SCOPED_TRACE(i);
        advance(wait - Clock::Duration(1));
        EXPECT_EQ(tries(), i - 1);
        advance(Clock::Duration(1));
        EXPECT_EQ(tries(), i);
        wait = std::min(2 * wait, FramePipeline::kMaxBackOff);
    }
    EXPECT_EQ(wait, FramePipeline::kMaxBackOff);
    EXPECT_EQ(pipeline.deferredCount(), 1u) << "never given up while it is the newest";
    // The frame's pixels are recognised once: what a retry can find is text
    // that the window gives late through accessibility.
    EXPECT_EQ(recognitions(), 1u);

    // The text shows up by the first retry of a newer frame: read then, and
    // no more after.
    submit();
    EXPECT_EQ(recognitions(), 2u);
    const std::int64_t before = tries();
    setFront(QStringLiteral("Terminal"), QStringLiteral("the prompt finally shows a long line of text"));
    advance(FrameProcessor::kRetryInterval);
    EXPECT_EQ(rows().size(), 1u);
    EXPECT_EQ(tries(), before);
    advance(std::chrono::minutes(5));
    EXPECT_EQ(tries(), before);
    EXPECT_EQ(pipeline.deferredCount(), 0u);

    // A newer frame replaces the pending one.
    setFront(QStringLiteral("Terminal"), QStringLiteral("$"));
    m_clock.advance(std::chrono::seconds(5));
    submit();
    advance(std::chrono::milliseconds(500)); // with the next frame's second, still before the retry
    setPrivateFront();
    const std::int64_t privateBefore = m_metrics->counters().droppedPrivate;
    submit();
    EXPECT_EQ(m_metrics->counters().droppedPrivate, privateBefore + 1);
    EXPECT_EQ(pipeline.deferredCount(), 0u) << "a private front window is never tried again";
    advance(std::chrono::seconds(30));
    EXPECT_EQ(tries(), before + 1);
    EXPECT_EQ(m_metrics->counters().droppedPrivate, privateBefore + 1);
}

// Windows behind the front one, read by recognition: every one that shows and
// changed is read in turn. A second terminal changing every frame gets its
// records as the first does; one that changed once is read before those that
// change all the time; and a reading that found nothing new spends no place.
TEST_F(FrameProcessorTest, TheOtherWindowsPlacesGoToThoseThatChangedOldestFirst)
{
    const auto process = [&](const std::vector<Tile>& tiles) {
        m_clock.advance(std::chrono::seconds(1));
        return m_processor->process(tiled(tiles));
    };

    // Two terminals printing, each a new line every frame.
    setTiles({11, 12});
    for (int i = 1; i <= 20; ++i)
        process({{11, i}, {12, 100 + i}});
    EXPECT_EQ(recordsOf(tileTitle(11)), 20);
    EXPECT_EQ(recordsOf(tileTitle(12)), 20) << "the second terminal";

    // Five; four change every frame, the fifth once, after it was read.
    setTiles({11, 12, 13, 14, 15});
    const auto busy = [](int i, int fifth) { return std::vector<Tile>{{11, i}, {12, 100 + i}, {13, 40 + i}, {14, 70 + i}, {15, fifth}}; };
    const int before[] = {recordsOf(tileTitle(11)), recordsOf(tileTitle(12)), 0, 0};
    for (int i = 21; i <= 25; ++i)
        process(busy(i, 200));
    ASSERT_EQ(recordsOf(tileTitle(15)), 1) << "its first reading";
    const FramePipeline::RetryAfter waiting = process(busy(26, 201));
    ASSERT_TRUE(waiting) << "changed windows left without a place";
    EXPECT_EQ(waiting->after, FrameProcessor::kMinimumRetry);
    process(busy(27, 201));
    EXPECT_EQ(recordsOf(tileTitle(15)), 2) << "the line that came once, read within a frame of the next";
    for (const std::uint32_t id : {11u, 12u, 13u, 14u}) {
        SCOPED_TRACE(id);
        EXPECT_GE(recordsOf(tileTitle(id)) - before[id - 11], 3) << "each busy one read at least every other frame of seven";
    }

    // Settled, then every window's pixels change, the first three only in
    // how their line is drawn: nothing new there, so the last two are read
    // in the same frame.
    for (int i = 0; i < 3; ++i)
        process(busy(27, 201));
    ASSERT_FALSE(process(busy(27, 201)));
    const int fourth = recordsOf(tileTitle(14));
    const int fifth = recordsOf(tileTitle(15));
    const std::vector<Tile> redrawn{{11, 27, 5}, {12, 127, 5}, {13, 67, 5}, {14, 98}, {15, 202}};
    EXPECT_FALSE(process(redrawn));
    EXPECT_EQ(recordsOf(tileTitle(14)), fourth + 1);
    EXPECT_EQ(recordsOf(tileTitle(15)), fifth + 1);
}

// Three windows behind the front one each get a line while the budget is
// spent, and the screen stays still: each is read when its own reading may
// start, however many tries that takes, and not by trying every second.
TEST_F(FrameProcessorTest, WindowsPutOffForTheBudgetAreReadWhenTheirTurnComesOnAStillScreen)
{
    FramePipeline pipeline(*m_metrics, m_clock);
    pipeline.setProcessor([this](const CapturedFrame& f) { return m_processor->process(f); });
    setTiles({11, 12, 13});
    m_readingCost = 0.5;
    m_clock.advance(std::chrono::seconds(1));
    pipeline.submit(tiled({{11, 1}, {12, 2}, {13, 3}}));
    pipeline.processingQueue().waitUntilIdle();
    ASSERT_EQ(recordsOf(tileTitle(13)), 1) << "first readings";

    m_clock.advance(std::chrono::seconds(1));
    m_extractor->budget().spend(0, 0, RecognitionBudget::kBurst); // empty
    // The next turn is held by a window since gone: each of these waits for
    // what it leaves over, later than the turn itself opens.
    m_extractor->budget().refuse(999, RecognitionBudget::kStartLevel);
    const std::int64_t processed = m_metrics->counters().processed;
    pipeline.submit(tiled({{11, 4}, {12, 5}, {13, 6}}));
    pipeline.processingQueue().waitUntilIdle();
    EXPECT_EQ(m_metrics->counters().ocrDeferred, 3);
    for (int second = 0; second < 300; ++second) {
        m_clock.advance(std::chrono::seconds(1));
        pipeline.processingQueue().waitUntilIdle();
    }
    for (const std::uint32_t id : {11u, 12u, 13u}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(recordsOf(tileTitle(id)), 2) << "the line was never stored";
    }
    EXPECT_EQ(pipeline.deferredCount(), 0u);
    EXPECT_LE(m_metrics->counters().processed - processed, 4) << "the first, then one try for each window's turn";
}

// The program runs all day and its output goes to the user's journal: a
// frame that is read and stored leaves no line there.
QStringList g_journal;
void journal(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type != QtDebugMsg && QByteArray(context.category ? context.category : "").startsWith("com.tavrik.Tavrik"))
        g_journal << message;
}

TEST_F(FrameProcessorTest, FramesAreReadAndStoredWithoutALineInTheJournal)
{
    EXPECT_FALSE(lcCapture().isDebugEnabled());
    EXPECT_TRUE(lcCapture().isInfoEnabled());
    g_journal.clear();
    const QtMessageHandler previous = qInstallMessageHandler(journal);
    for (int i = 0; i < 12; ++i) {
        setFront(QStringLiteral("Notes"), QStringLiteral("front window text that is long enough to keep, take %1").arg(i));
        m_processor->process(nextFrame());
    }
    m_writer->flush();
    qInstallMessageHandler(previous);
    EXPECT_EQ(rows().size(), 12u);
    // Once per segment, and once per run.
    g_journal.removeAll(QStringLiteral("Segment opened: 128x72"));
    g_journal.removeAll(QStringLiteral("Enabled session accessibility (org.a11y.Status)"));
    EXPECT_TRUE(g_journal.isEmpty()) << g_journal.join(u'\n').toStdString();
}

TEST_F(FrameProcessorTest, OtherDisplaysAreReadByRecognitionEveryFiveSeconds)
{
    m_ocrEngine->setLines({{QStringLiteral("second display text"), QRect(0, 0, 10, 10)}});
    m_windows->setWindows(
        {DesktopWindow{3, 9, QStringLiteral("viewer"), QStringLiteral("Viewer"), QStringLiteral("Slides"), QRect(2000, 100, 800, 600), 0}});
    FrameStore secondStore(segmentsFolder(), m_database, m_metrics, cipher(), 5, FrameStore::Options{&m_clock, {}});
    m_processor->setSecondaryStore([&](std::uint32_t id) { return id == 5 ? &secondStore : nullptr; });

    CapturedFrame first = nextFrame(5);
    m_processor->process(first);
    m_clock.advance(std::chrono::milliseconds(4900));
    // Refused, with the time until the display may be read again.
    EXPECT_EQ(m_processor->process(first), FramePipeline::RetryAfter(std::chrono::milliseconds(100)));
    EXPECT_EQ(m_metrics->counters().ocrThrottled, 1);
    m_clock.advance(std::chrono::milliseconds(100));
    CapturedFrame later = first;
    later.capturedAt = m_clock.now();
    later.pixelBuffer = picture(128, 72, 99);
    m_processor->process(later);

    const auto stored = rows();
    ASSERT_EQ(stored.size(), 1u); // the later frame's text is the same: a duplicate
    EXPECT_EQ(stored[0].displayID, 5);
    EXPECT_EQ(stored[0].source, TextSource::ocr);
    EXPECT_EQ(stored[0].windowTitle, QStringLiteral("Slides"));
    EXPECT_TRUE(stored[0].segmentID);
    EXPECT_EQ(m_ocrEngine->calls().size(), 2u);
    // Only that window's pixels, not the whole display's: 800 x 600 of 1920 x 1080 in a 128 x 72 picture.
    EXPECT_EQ(QSize(m_ocrEngine->calls()[0].width, m_ocrEngine->calls()[0].height), QSize(54, 41));

    // The wall clock set back ten minutes: five seconds are still five.
    m_clock.setNow(m_clock.now().addSecs(-600));
    m_clock.advance(std::chrono::seconds(5));
    CapturedFrame stepped = first;
    stepped.capturedAt = m_clock.now();
    stepped.pixelBuffer = picture(128, 72, 100);
    EXPECT_EQ(m_processor->process(stepped), std::nullopt);
    EXPECT_EQ(m_metrics->counters().ocrThrottled, 1);
    EXPECT_EQ(m_ocrEngine->calls().size(), 3u);

    // The front-most window there is private: dropped, whatever lies behind it.
    m_windows->setWindows(
        {DesktopWindow{4, 10, QStringLiteral("firefox"), QStringLiteral("Firefox"), QStringLiteral("Private Browsing"),
                       QRect(2000, 100, 800, 600), 0},
         DesktopWindow{3, 9, QStringLiteral("viewer"), QStringLiteral("Viewer"), QStringLiteral("Slides"), QRect(2020, 120, 800, 600), 0}});
    m_processor->process(nextFrame(5));
    EXPECT_EQ(m_metrics->counters().droppedPrivate, 1);
}

} // namespace
} // namespace tavrik
