#include "ui/rewind/text/RewindText.h"
#include "ui/rewind/text/RewindTextMode.h"

#include "capture/ClipboardWatcher.h"
#include "database/CaptureStore.h"
#include "database/Database.h"
#include "database/DatabaseTestSupport.h"
#include "platform/clipboard/ClipboardWriter.h"
#include "platform/ocr/TextRecognizerFake.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <deque>

namespace tavrik {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using rewind::TextRange;

// ---- Matching ----------------------------------------------------------------

TEST(RewindTextMatchTest, QueryWordsMatchLinesIgnoringCaseAndAccents)
{
    const struct {
        const char* query;
        const char* line;
        bool matches;
    } table[] = {
        {"café", "TODAY'S CAFE MENU", true},
        {"cafe", "Caf\u00e9 opens at nine", true},
        {"CAFE", "Cafe\u0301 with a combining accent", true},
        {"rep", "Quarterly report", true}, // the start of a longer word
        {"istanbul", "\u0130STANBUL'DA TOPLANTI", true}, // dotted capital I loses its dot
        {"\u0130stanbul", "istanbul", true},
        {"ISTANBUL", "\u0130stanbul", true},
        // Without a locale the dotless i stays its own letter.
        {"istanbul", "\u0131stanbul", false},
        {"\u0131l\u0131k", "ILIK", false},
        {"\u00e7ar\u015famba", "\u00c7AR\u015eAMBA \u00f6\u011fleden sonra", true},
        {"xyz report", "weekly report", true}, // any one term is enough
        {"report", "weekly rep ort", false},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(std::string(row.query) + " / " + row.line);
        const QStringList terms = rewind::matchTerms(QString::fromUtf8(row.query));
        EXPECT_EQ(rewind::lineMatches(QString::fromUtf8(row.line), terms), row.matches);
    }
}

TEST(RewindTextMatchTest, TermsComeFromWhitespaceSplitFoldedPiecesOfTwoOrMoreCharacters)
{
    EXPECT_FALSE(rewind::hasQuery(u" \t "));
    EXPECT_TRUE(rewind::hasQuery(u" a "));
    EXPECT_EQ(rewind::matchTerms(u"  Caf\u00e9\tREPORT\n\u00a0x  \u00e9 ab"), (QStringList{u"cafe"_s, u"report"_s, u"ab"_s}));
    // One-letter words, also one that was two code points before folding.
    EXPECT_TRUE(rewind::matchTerms(u"a b e\u0301").isEmpty());
    EXPECT_TRUE(rewind::matchTerms(u"\n\r").isEmpty());
}

TEST(RewindTextMatchTest, RangesMapBackToTheLinesOwnCharacters)
{
    const struct {
        const char* name;
        QString line;
        QString query;
        QList<TextRange> ranges;
    } table[] = {
        {"dotted capital I is one unit", u"\u0130stanbul'da bulu\u015fal\u0131m"_s, u"istanbul"_s, {{0, 8}}},
        {"the combining accent stays with its letter", u"at the CAFE\u0301 now"_s, u"cafe"_s, {{7, 5}}},
        {"every occurrence", u"caf\u00e9, cafe"_s, u"caf\u00e9"_s, {{0, 4}, {6, 4}}},
        {"overlapping terms merge", u"reports"_s, u"port report"_s, {{0, 6}}},
        {"after a surrogate pair", u"x\U0001F600 ab"_s, u"AB"_s, {{4, 2}}},
        {"no match", u"nothing here"_s, u"else"_s, {}},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(rewind::matchRanges(row.line, rewind::matchTerms(row.query)), row.ranges);
    }
}

TEST(RewindTextMatchTest, BoxesAreTheMatchingLinesBoxesInRecognitionOrder)
{
    const std::vector<OCRTextReader::Line> lines{
        {u"Weekly REPORT"_s, QRectF(0.1, 0.1, 0.3, 0.05)},
        {u"Lunch menu"_s, QRectF(0.1, 0.2, 0.3, 0.05)},
        {u"caf\u00e9 report, report"_s, QRectF(0.5, 0.05, 0.3, 0.05)},
    };
    EXPECT_EQ(rewind::matchBoxes(lines, rewind::matchTerms(u"report")), (QList<QRectF>{lines[0].box, lines[2].box}));
    EXPECT_TRUE(rewind::matchBoxes(lines, {}).isEmpty());
}

// ---- Links -------------------------------------------------------------------

TEST(RewindTextLinkTest, OnlyTheFirstWebAddressIsOfferedAndShownInFull)
{
    const struct {
        const char* line;
        const char* shown; // nullptr: no link
    } table[] = {
        {"See https://example.com/a?b=1.", "https://example.com/a?b=1"},
        {"(docs at www.example.org/guide)", "http://www.example.org/guide"},
        {"first http://a.example.com then https://b.example.com", "http://a.example.com"},
        {"HTTPS://EXAMPLE.COM/Path", "https://example.com/Path"},
        {"https://b\u00fccher.example/x", "https://xn--bcher-kva.example/x"}, // the host as it really is
        {"https://en.example.org/wiki/Bracket_(symbol)", "https://en.example.org/wiki/Bracket_(symbol)"},
        {"ftp://files.example.com/a", nullptr},
        {"javascript:alert(1) www", nullptr},
        {"file:///etc/passwd", nullptr},
        {"mail bob@www.example.com", nullptr},
        {"just https:// and nothing", nullptr},
        {"plain text", nullptr},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.line);
        const auto link = rewind::firstLink(QString::fromUtf8(row.line));
        if (!row.shown) {
            EXPECT_FALSE(link.has_value());
            continue;
        }
        ASSERT_TRUE(link.has_value());
        EXPECT_EQ(link->shown, QString::fromUtf8(row.shown));
        EXPECT_TRUE(link->url.scheme() == u"http" || link->url.scheme() == u"https");
    }
    EXPECT_EQ(rewind::lineHelpText(u"Open www.example.com"), u"Open www.example.com  \u00b7  Ctrl-click to open"_s);
    EXPECT_EQ(rewind::lineHelpText(u"No address"), u"No address"_s);
}

// ---- Text mode, match boxes and copying ---------------------------------------

class RewindTextModeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_db = std::make_shared<Database>(m_dir.filePath(u"tavrik.sqlite"_s), testing::randomKey());
        m_engine->setLines({{u"Weekly report"_s, QRect(10, 10, 100, 10)}, {u"Lunch"_s, QRect(10, 30, 50, 10)}});
        m_image = QImage(200, 100, QImage::Format_RGB32);
        m_image.fill(Qt::white);
        m_shown = {1, m_image, false};
        RewindTextMode::Services services;
        services.ocr = std::make_shared<const OCRTextReader>(m_engine);
        services.database = [this] { return m_storageOpen ? m_db : nullptr; };
        services.clipboard = &m_clipboard;
        services.clock = &m_clock;
        services.background = [this](std::function<void()> work) { m_pending.push_back(std::move(work)); };
        m_mode = std::make_unique<RewindTextMode>(
            std::move(services), [this] { return m_shown; }, [this](RewindTextMode::Change change) { m_changes.push_back(change); });
    }

    // Runs the background task at `index` (in starting order) and applies
    // what it sent back.
    void runTask(std::size_t index = 0)
    {
        ASSERT_LT(index, m_pending.size());
        auto work = std::move(m_pending[index]);
        m_pending.erase(m_pending.begin() + std::ptrdiff_t(index));
        work();
        QCoreApplication::sendPostedEvents();
    }

    std::int64_t capture(const QString& text)
    {
        CaptureRecord record;
        record.capturedAt = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);
        record.appName = u"Editor"_s;
        record.text = text;
        return m_db->captures().insertCapture({record}).value(0);
    }

    static constexpr QRectF kReportBox{0.05, 0.1, 0.5, 0.1};

    QTemporaryDir m_dir;
    std::shared_ptr<Database> m_db;
    bool m_storageOpen = true;
    std::shared_ptr<TextRecognizerFake> m_engine = std::make_shared<TextRecognizerFake>();
    QImage m_image;
    RewindTextMode::Shown m_shown;
    ClipboardWriterFake m_clipboard;
    ManualClock m_clock;
    std::deque<std::function<void()>> m_pending;
    std::vector<RewindTextMode::Change> m_changes;
    std::unique_ptr<RewindTextMode> m_mode;
};

TEST_F(RewindTextModeTest, TextModeReadsTheShownFrameOnceAndAgainAfterTurningOffAndOn)
{
    m_mode->toggleTextMode();
    EXPECT_TRUE(m_mode->textMode());
    ASSERT_EQ(m_pending.size(), 1u);
    runTask();
    ASSERT_EQ(m_mode->textLines().size(), 2u);
    EXPECT_EQ(m_mode->textLines()[0].box, kReportBox);
    EXPECT_EQ(m_mode->textLinesForEntry(), 1);
    EXPECT_EQ(m_engine->calls().back().level, RecognitionLevel::accurate);

    m_mode->loadTextLines(); // held: no second reading
    EXPECT_TRUE(m_pending.empty());

    m_mode->toggleTextMode();
    EXPECT_TRUE(m_mode->textLines().empty());
    EXPECT_EQ(m_mode->textLinesForEntry(), std::nullopt);
    m_mode->toggleTextMode();
    ASSERT_EQ(m_pending.size(), 1u);
    runTask();
    EXPECT_EQ(m_mode->textLinesForEntry(), 1);

    // Showing the same moment again in text mode reads it again.
    m_mode->frameShown(QString());
    EXPECT_TRUE(m_mode->textLines().empty());
    ASSERT_EQ(m_pending.size(), 1u);
    runTask();
    EXPECT_EQ(m_mode->textLines().size(), 2u);

    // A reduced picture or no picture starts nothing.
    m_mode->toggleTextMode();
    m_shown.isThumbnail = true;
    m_mode->toggleTextMode();
    m_shown = {2, QImage(), false};
    m_mode->loadTextLines();
    EXPECT_TRUE(m_pending.empty());
}

TEST_F(RewindTextModeTest, LateRecognitionForAnotherMomentIsDropped)
{
    m_mode->toggleTextMode();
    m_shown.entryID = 2; // moved on before the reading came back
    runTask();
    EXPECT_TRUE(m_mode->textLines().empty());
    EXPECT_EQ(m_mode->textLinesForEntry(), std::nullopt);

    // Overtaken by a newer reading: only the newer one lands, whatever the order.
    m_mode->loadTextLines();
    m_shown.entryID = 3;
    m_mode->loadTextLines();
    ASSERT_EQ(m_pending.size(), 2u);
    runTask(1);
    EXPECT_EQ(m_mode->textLinesForEntry(), 3);
    m_shown.entryID = 2;
    runTask(0);
    EXPECT_EQ(m_mode->textLinesForEntry(), 3);

    // Turning text mode off does not cancel a reading: it still lands for the
    // moment it was started for.
    m_mode->toggleTextMode(); // off
    m_mode->toggleTextMode(); // on, reads moment 2
    m_mode->toggleTextMode(); // off
    runTask();
    EXPECT_FALSE(m_mode->textMode());
    EXPECT_EQ(m_mode->textLinesForEntry(), 2);
}

TEST_F(RewindTextModeTest, MatchBoxesFollowTheQueryAndShareTheirRecognitionWithTextMode)
{
    for (const QString& query : {u"   "_s, u"a b c"_s, u"\t\n"_s}) {
        SCOPED_TRACE(query.toStdString());
        m_mode->updateMatchBoxes(query);
        EXPECT_TRUE(m_pending.empty());
    }
    m_shown.isThumbnail = true;
    m_mode->updateMatchBoxes(u"report"_s);
    EXPECT_TRUE(m_pending.empty());
    m_shown.isThumbnail = false;

    m_mode->updateMatchBoxes(u"REPORT"_s);
    ASSERT_EQ(m_pending.size(), 1u);
    runTask();
    EXPECT_EQ(m_mode->matchBoxes(), QList<QRectF>{kReportBox});
    EXPECT_EQ(m_mode->textLinesForEntry(), 1);
    m_mode->toggleTextMode(); // the lines are held already
    EXPECT_TRUE(m_pending.empty());
    EXPECT_EQ(m_mode->textLines().size(), 2u);

    // A blank query clears at once; clearing the search drops a running one.
    m_mode->updateMatchBoxes(u" "_s);
    EXPECT_TRUE(m_mode->matchBoxes().isEmpty());
    m_mode->updateMatchBoxes(u"lunch"_s);
    m_mode->clearMatchBoxes();
    runTask();
    EXPECT_TRUE(m_mode->matchBoxes().isEmpty());
}

TEST_F(RewindTextModeTest, MatchBoxesOfAnEarlierMomentNeverReachALaterOne)
{
    m_mode->updateMatchBoxes(u"report"_s);
    m_shown.entryID = 2;
    m_mode->frameShown(u"report"_s); // the newer computation cancels the older
    ASSERT_EQ(m_pending.size(), 2u);
    runTask(1);
    EXPECT_EQ(m_mode->matchBoxes().size(), 1);
    EXPECT_EQ(m_mode->textLinesForEntry(), 2);
    m_engine->setLines({{u"report"_s, QRect(0, 80, 20, 10)}});
    runTask(0);
    EXPECT_EQ(m_mode->matchBoxes(), QList<QRectF>{kReportBox});

    // The shown moment changed without a new computation: dropped as well.
    m_mode->updateMatchBoxes(u"report"_s);
    m_shown.entryID = 3;
    runTask();
    EXPECT_TRUE(m_mode->matchBoxes().isEmpty());
    EXPECT_EQ(m_mode->textLinesForEntry(), 2);

    // A failed recognition gives no boxes and no lines.
    m_engine->setFails(true);
    m_mode->updateMatchBoxes(u"report"_s);
    runTask();
    EXPECT_TRUE(m_mode->matchBoxes().isEmpty());
    EXPECT_TRUE(m_mode->textLines().empty());
}

TEST_F(RewindTextModeTest, EachLineCopyKeepsItsMarkForItsOwnTime)
{
    const OCRTextReader::Line a{u"Line A"_s, {}};
    const OCRTextReader::Line b{u"Line B"_s, {}};
    m_mode->copyLine(a);
    EXPECT_EQ(m_clipboard.text, u"Line A"_s);
    EXPECT_EQ(m_clipboard.formats, (QStringList{u"text/plain"_s, ClipboardWatcher::kOwnContentType}))
        << "our own copy is not remembered again";
    m_clock.advance(1000ms);
    m_mode->copyLine(b);
    m_clock.advance(600ms); // A's timer ran out
    EXPECT_EQ(m_mode->copiedLine(), u"Line B"_s);
    m_clock.advance(900ms);
    EXPECT_EQ(m_mode->copiedLine(), std::nullopt);

    // The same text twice: the first timer clears the mark early.
    m_mode->copyLine(a);
    m_clock.advance(1000ms);
    m_mode->copyLine(a);
    m_clock.advance(600ms);
    EXPECT_EQ(m_mode->copiedLine(), std::nullopt);
    EXPECT_EQ(m_clipboard.writes, 4);
}

TEST_F(RewindTextModeTest, CopyAllPutsTheStoredTextNotTheRecognisedLines)
{
    m_shown.entryID = capture(u"Stored line one\nStored line two"_s);
    m_mode->copyAllText();
    runTask();
    EXPECT_EQ(m_clipboard.text, u"Stored line one\nStored line two"_s);
    EXPECT_EQ(m_mode->copiedLine(), u"all text"_s);
    m_clock.advance(10s);
    EXPECT_EQ(m_mode->copiedLine(), u"all text"_s); // no timer for the whole text
    m_mode->copyLine({u"Lunch"_s, {}});
    EXPECT_EQ(m_mode->copiedLine(), u"Lunch"_s);

    // No stored text, an unknown moment, storage closed: clipboard and mark stay.
    const int writes = m_clipboard.writes;
    for (const std::int64_t id : {capture(QString()), std::int64_t(999)}) {
        m_shown.entryID = id;
        m_mode->copyAllText();
        runTask();
    }
    m_storageOpen = false;
    m_mode->copyAllText();
    EXPECT_TRUE(m_pending.empty());
    EXPECT_EQ(m_clipboard.writes, writes);
    EXPECT_EQ(m_mode->copiedLine(), u"Lunch"_s);
}

} // namespace
} // namespace tavrik
