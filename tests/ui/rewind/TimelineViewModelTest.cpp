// Rewind's timeline model over a real store with sealed segments on two
// displays: where load() puts the latest moment, the zoom and pan clamps, a
// burst of playhead moves reading and decoding once, stepping and playback
// staying on their display, open(hit:) winning over a load under way; text
// mode and match boxes on real frames, copying, the comparison, the side
// chat and the actions on the shown moment.
#include "ui/rewind/TimelineViewModel.h"

#include "capture/CaptureTestSupport.h"
#include "capture/ClipboardWatcher.h"
#include "capture/FrameReader.h"
#include "capture/FrameStore.h"
#include "database/CaptureStore.h"
#include "database/HistoryStore.h"
#include "database/MeetingStore.h"
#include "database/SegmentStore.h"
#include "platform/clipboard/ClipboardWriter.h"
#include "platform/desktop/AppLauncher.h"
#include "platform/desktop/UrlOpener.h"
#include "platform/ocr/TextRecognizerFake.h"
#include "storage/RetentionManager.h"
#include "ui/rewind/text/RewindText.h"
#include "ui/rewind/RewindTestSupport.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <deque>

namespace tavrik {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using test::FakeAudioPlayer;

const QTimeZone kKolkata("Asia/Kolkata");
const QDateTime kBase(QDate(2026, 3, 10), QTime(9, 0), kKolkata);

void settle()
{
    for (int i = 0; i < 30; ++i)
        QCoreApplication::processEvents();
}

class TimelineViewModelTest : public test::CaptureFixture {
protected:
    // Display 0: six moments ten seconds apart from kBase, then two more two
    // hours later; display 1: four moments in between the first six. Ids
    // follow time, as capture stores them.
    void SetUp() override
    {
        test::CaptureFixture::SetUp();
        struct Shot {
            double at; // seconds after kBase
            int display;
        };
        const QList<Shot> shots{{0, 0},  {5, 1},  {10, 0}, {15, 1}, {20, 0},   {25, 1},
                                {30, 0}, {35, 1}, {40, 0}, {50, 0}, {7200, 0}, {7210, 0}};
        ManualClock storeClock(kBase.toUTC());
        FrameStore::Options options{&storeClock, {}};
        FrameStore main(segmentsFolder(), m_database, m_metrics, cipher(), 0, options);
        FrameStore side(segmentsFolder(), m_database, m_metrics, cipher(), 1, options);
        int seed = 0;
        for (const Shot& shot : shots) {
            const QDateTime when = kBase.toUTC().addMSecs(qint64(shot.at * 1000));
            storeClock.setNow(when);
            FrameStore& store = shot.display == 0 ? main : side;
            const std::optional<FrameRef> ref = store.append(frame(picture(64, 48, seed++), when, std::uint32_t(shot.display)));
            ASSERT_TRUE(ref);
            CaptureRecord r = record(seed % 2 ? QStringLiteral("com.example.editor") : QStringLiteral("com.example.browser"),
                                     QStringLiteral("Window %1").arg(seed), QStringLiteral("text %1").arg(seed), when);
            r.segmentID = ref->segmentID;
            r.frameTime = ref->time;
            r.displayID = shot.display;
            const std::int64_t id = m_database->captures().insertCapture({r}).value(0);
            (shot.display == 0 ? m_main : m_side).append(id);
            m_times[id] = when;
        }
        main.finishSegment();
        side.finishSegment();
        m_reader = std::make_shared<FrameReader>(m_database, cipher(), segmentsFolder());
        m_retention = std::make_unique<RetentionManager>(*m_database, 30);
    }

    std::unique_ptr<TimelineViewModel> makeModel()
    {
        TimelineViewModel::Services services;
        services.database = [this] { return m_open ? m_database : nullptr; };
        services.reader = [this] { return m_open ? m_reader : nullptr; };
        services.clock = &m_clock;
        services.calendar = [] { return Calendar{kKolkata, Qt::Monday}; };
        services.background = [this](std::function<void()> work) {
            if (m_hold)
                m_queue.push_back(std::move(work));
            else
                work();
        };
        services.utility = [this](std::function<void()> work) { m_warmUps.push_back(std::move(work)); };
        services.audio = m_audio;
        services.search.background = [](std::function<void()> work) { work(); };
        services.ocr = std::make_shared<const OCRTextReader>(m_engine);
        services.clipboard = m_clipboard;
        services.urls = m_urls;
        services.apps = m_apps;
        services.ask = [this](const QString& question, const std::optional<AskEngine::Window>& window, const QList<SearchHit>& seeds,
                              Database&, const QStringList& notes) {
            m_asked.append({question, window, seeds, notes});
            return m_outcome;
        };
        services.learnsAboutUser = [this] { return m_learns; };
        if (m_noteWindow) {
            services.openNote = [this](std::int64_t id, const QString& appName, const QString& headline, bool isNew,
                                       std::function<void(std::int64_t, std::optional<QString>)> saved) {
                m_noteOpened = NoteOpened{id, appName, headline, isNew, std::move(saved)};
            };
        }
        services.retention = [this] { return m_open ? m_retention.get() : nullptr; };
        services.appIcon = [this](const QString& bundleID) {
            m_iconLookups.append(bundleID);
            QImage icon(2, 2, QImage::Format_ARGB32);
            icon.fill(Qt::red);
            return bundleID == u"com.example.browser"_s ? QImage() : icon;
        };
        services.appName = [](const QString& bundleID) { return bundleID == u"com.example.editor"_s ? u"Editor"_s : QString(); };
        return std::make_unique<TimelineViewModel>(std::move(services));
    }

    struct Asked {
        QString question;
        std::optional<AskEngine::Window> window;
        QList<SearchHit> seeds;
        QStringList notes;
    };
    struct NoteOpened {
        std::int64_t id = 0;
        QString appName;
        QString headline;
        bool isNew = false;
        std::function<void(std::int64_t, std::optional<QString>)> saved;
    };

    // Runs the held background job at `index` (in starting order) and what
    // it sent back.
    void runQueued(std::size_t index)
    {
        ASSERT_LT(index, m_queue.size());
        auto work = std::move(m_queue[index]);
        m_queue.erase(m_queue.begin() + std::ptrdiff_t(index));
        work();
        settle();
    }

    QString textOf(std::int64_t id) { return m_database->captures().captureText(id).value_or(QString()); }

    // Pauses pass on the model's clock; results come back to the main thread.
    void wait(Clock::Duration by)
    {
        m_clock.advance(by);
        settle();
    }

    void loaded(TimelineViewModel& model)
    {
        model.load();
        settle();
        wait(200ms); // runs and moments
    }

    void drainQueue()
    {
        while (!m_queue.empty()) {
            auto work = std::move(m_queue.front());
            m_queue.pop_front();
            work();
            settle();
        }
    }

    static double fraction(const TimelineViewModel& model)
    {
        return double(model.viewStart().msecsTo(model.playhead())) / 1000.0 / model.span();
    }

    QDateTime start() const { return m_times.value(m_main.first()); }
    QDateTime end() const { return m_times.value(m_main.last()); }

    ManualClock m_clock{kBase.toUTC().addDays(1)};
    std::shared_ptr<FrameReader> m_reader;
    std::shared_ptr<FakeAudioPlayer> m_audio = std::make_shared<FakeAudioPlayer>();
    bool m_open = true;
    bool m_hold = false;
    std::deque<std::function<void()>> m_queue;
    std::deque<std::function<void()>> m_warmUps;
    QList<std::int64_t> m_main;
    QList<std::int64_t> m_side;
    QHash<std::int64_t, QDateTime> m_times;

    // Lines in pixels of the 64x48 frames.
    std::shared_ptr<TextRecognizerFake> m_engine = [] {
        auto engine = std::make_shared<TextRecognizerFake>();
        engine->setLines({{QStringLiteral("Weekly REPORT"), QRect(4, 4, 40, 8)}, {QStringLiteral("Lunch"), QRect(4, 20, 20, 8)}});
        return engine;
    }();
    std::shared_ptr<ClipboardWriterFake> m_clipboard = std::make_shared<ClipboardWriterFake>();
    std::shared_ptr<UrlOpenerFake> m_urls = std::make_shared<UrlOpenerFake>();
    std::shared_ptr<AppLauncherFake> m_apps = std::make_shared<AppLauncherFake>();
    QList<Asked> m_asked;
    QStringList m_iconLookups;
    AskEngine::Outcome m_outcome;
    bool m_learns = true;
    bool m_noteWindow = true; // whether the note window exists
    std::optional<NoteOpened> m_noteOpened;
    std::unique_ptr<RetentionManager> m_retention;
};

TEST_F(TimelineViewModelTest, AfterLoadTheLatestMomentSitsAt85PercentOfTheView)
{
    auto model = makeModel();
    EXPECT_FALSE(model->hasRange());
    loaded(*model);

    ASSERT_TRUE(model->range());
    EXPECT_EQ(model->range()->start, start());
    EXPECT_EQ(model->range()->end, end());
    EXPECT_EQ(model->availableDisplays(), (QList<int>{0, 1})) << "display 0 has the most captures";
    EXPECT_EQ(model->playhead(), end());
    EXPECT_EQ(model->span(), 7200);
    EXPECT_EQ(model->viewStart(), end().addMSecs(-qint64(0.85 * 7200 * 1000)));
    ASSERT_TRUE(model->entry());
    EXPECT_EQ(model->entry()->id, m_main.last());
    EXPECT_TRUE(model->hasImage());
    EXPECT_EQ(model->image().size(), QSize(64, 48));
    EXPECT_FALSE(model->loading());
    EXPECT_FALSE(model->runs().isEmpty());
    EXPECT_FALSE(model->moments().isEmpty());
    EXPECT_FALSE(model->pendingJump());
}

TEST_F(TimelineViewModelTest, TheBarGetsEachAppsIconOnceAndTheHoverCardItsName)
{
    auto model = makeModel();
    loaded(*model);

    const QVariantMap icons = model->appIcons();
    EXPECT_EQ(icons.keys(), QStringList{u"com.example.editor"_s}) << "an app without an icon is left out, not drawn blank";
    EXPECT_EQ(icons.value(u"com.example.editor"_s).value<QImage>().size(), QSize(2, 2));
    model->appIcons();
    model->stepDay(-1);
    wait(200ms);
    model->appIcons();
    EXPECT_EQ(m_iconLookups.size(), 2) << "each app's icon is looked up once, not on every change of moments";

    EXPECT_EQ(model->appName(u"com.example.editor"_s), u"Editor"_s);
    EXPECT_EQ(model->appName(u"com.example.browser"_s), u"com.example.browser"_s) << "no name falls back to the app id";
}

TEST_F(TimelineViewModelTest, NothingKeptLeavesTheModelEmpty)
{
    m_database->write([](Connection& db) { db.executeScript("UPDATE capture SET segmentID = NULL"); });
    auto model = makeModel();
    const QDateTime playhead = model->playhead();
    loaded(*model);
    EXPECT_FALSE(model->hasRange());
    EXPECT_FALSE(model->entry());
    EXPECT_FALSE(model->hasImage());
    EXPECT_EQ(model->availableDisplays(), QList<int>{0});
    EXPECT_EQ(model->playhead(), playhead);
}

TEST_F(TimelineViewModelTest, ZoomAndPanFollowTheirClamps)
{
    {
        // Zooming needs no range: a playhead on the left edge is held at 5 %.
        m_open = false;
        auto empty = makeModel();
        empty->zoom(TimelineViewModel::kZoomIn);
        EXPECT_DOUBLE_EQ(empty->span(), 4500);
        EXPECT_NEAR(fraction(*empty), 0.05, 1e-6);
        m_open = true;
    }

    auto model = makeModel();
    loaded(*model);
    const QDateTime s = start();
    const QDateTime e = end();
    struct Row {
        const char* what;
        std::function<void()> act;
        double span;
        double fraction; // of the playhead in the view
    };
    const QList<Row> table{
        {"loaded", [] {}, 7200, 0.85},
        {"zoom in 1.6", [&] { model->zoom(1.6); }, 4500, 0.85},
        {"zoom in far: 300 s at least", [&] { model->zoom(100); }, 300, 0.85},
        {"zoom out far: fourteen days at most", [&] { model->zoom(0.0001); }, 1'209'600, 0.85},
        {"back to two hours", [&] { model->zoom(168); }, 7200, 0.85},
        {"pan far later: the left edge half a span before the last moment", [&] { model->pan(1e9); }, 7200, 0.5},
        {"pan far earlier: half a span before the first", [&] { model->pan(-1e9); }, 7200, (7210.0 + 3600) / 7200},
        {"zoom with the playhead right of the view: 95 %", [&] { model->zoom(1); }, 7200, 0.95},
        {"playhead left of the view re-anchors at 30 %", [&] { model->movePlayhead(s); }, 7200, 0.3},
        {"playhead at 50 % leaves the view", [&] { model->movePlayhead(model->viewStart().addSecs(3600)); }, 7200, 0.5},
        {"playhead 3 % from the right re-anchors at 70 %", [&] { model->movePlayhead(model->viewStart().addMSecs(6984'000)); }, 7200, 0.7},
        {"playhead 3 % from the left re-anchors at 30 %", [&] { model->movePlayhead(model->viewStart().addMSecs(216'000)); }, 7200, 0.3},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.what);
        row.act();
        EXPECT_DOUBLE_EQ(model->span(), row.span);
        EXPECT_NEAR(fraction(*model), row.fraction, 1e-6);
    }
    EXPECT_EQ(model->viewStart(), s.addSecs(-2160));

    model->movePlayhead(e.addDays(3));
    EXPECT_EQ(model->playhead(), e) << "beyond the range lands on its end";
    model->movePlayhead(s.addDays(-3));
    EXPECT_EQ(model->playhead(), s);
}

TEST_F(TimelineViewModelTest, FivePlayheadMovesWithin60msReadAndDecodeOnce)
{
    auto model = makeModel();
    loaded(*model);
    m_warmUps.clear();
    const auto before = model->counters();
    const int decodes = m_reader->counters().decodes;

    for (int i = 0; i < 5; ++i) {
        model->movePlayhead(start().addSecs(41 - 10 * i)); // ends at 1 s: the first moment
        m_clock.advance(10ms);
        settle();
    }
    EXPECT_TRUE(model->loading());
    EXPECT_EQ(model->counters().nearestReads, before.nearestReads) << "still within the pause";
    wait(60ms);

    EXPECT_EQ(model->counters().nearestReads, before.nearestReads + 1);
    EXPECT_EQ(model->counters().pictureLoads, before.pictureLoads + 1);
    EXPECT_EQ(m_reader->counters().decodes, decodes + 1);
    ASSERT_TRUE(model->entry());
    EXPECT_EQ(model->entry()->id, m_main.first());
    EXPECT_FALSE(model->loading());
    wait(100ms);
    EXPECT_EQ(model->counters().runsReads, before.runsReads + 1);
    EXPECT_EQ(model->counters().momentsReads, before.momentsReads + 1);

    // The warm-up decodes the next moment, so stepping finds it ready.
    ASSERT_EQ(m_warmUps.size(), 1u);
    m_warmUps.front()();
    m_warmUps.clear();
    EXPECT_EQ(m_reader->counters().decodes, decodes + 2);
    model->step(1);
    settle();
    ASSERT_TRUE(model->entry());
    EXPECT_EQ(model->entry()->id, m_main.at(1));
    EXPECT_EQ(m_reader->counters().decodes, decodes + 2) << "taken from the reader's cache";
}

TEST_F(TimelineViewModelTest, SteppingStaysOnItsDisplay)
{
    auto model = makeModel();
    loaded(*model);
    model->selectDisplay(1);
    settle();
    wait(200ms);
    ASSERT_TRUE(model->entry());
    EXPECT_EQ(model->entry()->id, m_side.last());
    EXPECT_EQ(model->range()->start, m_times.value(m_side.first()));

    QList<std::int64_t> seen{model->entry()->id};
    for (int i = 0; i < 5; ++i) {
        model->step(-1);
        settle();
        if (seen.last() != model->entry()->id)
            seen.append(model->entry()->id);
    }
    QList<std::int64_t> expected = m_side;
    std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(seen, expected) << "the first moment is a silent end";
    EXPECT_EQ(model->playhead(), m_times.value(m_side.first()));

    model->step(1);
    settle();
    EXPECT_EQ(model->entry()->id, m_side.at(1));
}

TEST_F(TimelineViewModelTest, PlaybackStopsAtTheLastMomentOfItsDisplay)
{
    auto model = makeModel();
    model->playback()->startPlayback();
    EXPECT_FALSE(model->playback()->isPlaying()) << "no moment shown";

    loaded(*model);
    model->selectDisplay(1);
    settle();
    for (int i = 0; i < 2; ++i) {
        model->step(-1);
        settle();
    }
    ASSERT_EQ(model->entry()->id, m_side.at(1));

    model->playback()->startPlayback();
    EXPECT_TRUE(model->playback()->isPlaying());
    wait(449ms);
    EXPECT_EQ(model->entry()->id, m_side.at(1));
    wait(1ms);
    EXPECT_EQ(model->entry()->id, m_side.at(2));
    EXPECT_EQ(model->playhead(), m_times.value(m_side.at(2)));
    wait(450ms);
    EXPECT_EQ(model->entry()->id, m_side.at(3)) << "never a moment of display 0";
    EXPECT_TRUE(model->playback()->isPlaying());
    wait(450ms);
    EXPECT_FALSE(model->playback()->isPlaying()) << "the newest moment was reached";
    EXPECT_EQ(model->entry()->id, m_side.last());
    wait(2000ms);
    EXPECT_EQ(model->entry()->id, m_side.last());

    model->playback()->startPlayback();
    model->playback()->stopPlayback();
    wait(1000ms);
    EXPECT_FALSE(model->playback()->isPlaying());
}

TEST_F(TimelineViewModelTest, OpenHitDuringARunningLoadLandsOnTheHit)
{
    SearchHit hit;
    hit.id = m_main.at(2);
    hit.capturedAt = m_times.value(hit.id);

    for (bool hitFirst : {true, false}) {
        SCOPED_TRACE(hitFirst ? "the hit's read returns first" : "the load's reads return first");
        auto model = makeModel();
        m_hold = true;
        model->load();
        model->open(hit);
        ASSERT_EQ(m_queue.size(), 2u);
        if (hitFirst)
            std::swap(m_queue.front(), m_queue.back());
        drainQueue();
        m_hold = false;
        wait(200ms);

        ASSERT_TRUE(model->entry());
        EXPECT_EQ(model->entry()->id, hit.id);
        EXPECT_EQ(model->playhead(), hit.capturedAt);
        EXPECT_TRUE(model->hasImage());
        EXPECT_FALSE(model->pendingJump()) << "the landing is over";
        EXPECT_EQ(model->search()->selectedID(), hit.id);
        EXPECT_GT(model->viewStart(), model->playhead().addSecs(-7200));
        EXPECT_LT(model->viewStart(), model->playhead());

        // A later load shows the latest moment again.
        loaded(*model);
        EXPECT_EQ(model->entry()->id, m_main.last());
    }
}

TEST_F(TimelineViewModelTest, OpenAtWhileStorageIsClosedWaitsForTheNextLoad)
{
    m_open = false;
    auto model = makeModel();
    model->open(start().addSecs(-3600));
    EXPECT_EQ(model->pendingJump(), start().addSecs(-3600));
    EXPECT_FALSE(model->hasRange());
    m_open = true;
    loaded(*model);
    EXPECT_EQ(model->playhead(), start()) << "clamped to the first moment";
    EXPECT_NEAR(fraction(*model), 0.5, 1e-6);
    EXPECT_EQ(model->entry()->id, m_main.first());
}

TEST_F(TimelineViewModelTest, TheMeetingAtThePlayheadAndItsTranscript)
{
    const std::int64_t meeting = m_database->meetings().insertMeeting(start().addSecs(-60), QStringLiteral("en-US"));
    m_database->meetings().endMeeting(meeting, start().addSecs(25));
    TranscriptSegment line;
    line.meetingID = meeting;
    line.at = start().addSecs(-10);
    line.endAt = start().addSecs(-5);
    line.speaker = QStringLiteral("you");
    line.text = QStringLiteral("Hello");
    m_database->meetings().insertTranscriptSegment(line);

    auto model = makeModel();
    loaded(*model);
    EXPECT_EQ(model->meetingSpans().size(), 1);
    EXPECT_FALSE(model->playback()->currentMeeting()) << "the latest moment lies after the meeting";
    EXPECT_FALSE(model->playback()->transcriptLine());

    model->movePlayhead(start().addSecs(10)); // 15 s after the line ended
    wait(200ms);
    ASSERT_TRUE(model->playback()->currentMeeting());
    EXPECT_EQ(model->playback()->currentMeeting()->id, meeting);
    ASSERT_EQ(model->playback()->transcript().size(), 1);
    ASSERT_TRUE(model->playback()->transcriptLine());
    EXPECT_EQ(model->playback()->transcriptLine()->text, QStringLiteral("Hello"));

    model->movePlayhead(start().addSecs(20)); // 25 s after it
    wait(200ms);
    EXPECT_FALSE(model->playback()->transcriptLine());
    EXPECT_TRUE(model->playback()->currentMeeting());

    model->movePlayhead(end());
    wait(200ms);
    EXPECT_FALSE(model->playback()->currentMeeting());
    EXPECT_TRUE(model->playback()->transcript().isEmpty());
}

TEST_F(TimelineViewModelTest, MeetingAudioPlaysFromTheLineOnceItHasLoaded)
{
    const std::int64_t meeting = m_database->meetings().insertMeeting(start().addSecs(-60), QStringLiteral("en-US"));
    m_database->meetings().endMeeting(meeting, start().addSecs(60));
    m_database->meetings().setMeetingAudio(meeting, QStringLiteral("/audio/m.m4a"), 100);
    TranscriptSegment early;
    early.meetingID = meeting;
    early.at = start().addSecs(-90); // stamped before the meeting started
    early.endAt = start().addSecs(-80);
    early.speaker = QStringLiteral("others");
    TranscriptSegment later = early;
    later.at = start().addSecs(-30);
    later.endAt = start().addSecs(-20);

    auto model = makeModel();
    loaded(*model);
    model->movePlayhead(start());
    wait(200ms);
    ASSERT_TRUE(model->playback()->currentMeeting());

    model->playback()->playAudio(early);
    EXPECT_EQ(m_audio->loads, QStringList{QStringLiteral("/audio/m.m4a")});
    wait(1000ms);
    EXPECT_FALSE(m_audio->isPlaying());
    m_audio->arrive(120);
    wait(100ms);
    EXPECT_TRUE(m_audio->isPlaying());
    EXPECT_EQ(m_audio->currentTime(), 0) << "a line before the start plays from 0";

    model->playback()->playAudio(later);
    EXPECT_EQ(m_audio->loads.size(), 1) << "loaded: only a seek";
    EXPECT_EQ(m_audio->currentTime(), 30);
    EXPECT_TRUE(m_audio->isPlaying());

    // Leaving the meeting stops its audio; a recording that never arrives never plays.
    model->movePlayhead(end());
    wait(200ms);
    EXPECT_FALSE(model->playback()->currentMeeting());
    EXPECT_FALSE(m_audio->meetingID());
    model->movePlayhead(start());
    wait(200ms);
    model->playback()->playAudio(later);
    wait(5000ms);
    m_audio->arrive(120);
    wait(1000ms);
    EXPECT_FALSE(m_audio->isPlaying());
}

TEST_F(TimelineViewModelTest, ShowRangeCentresTheStretchAndSelectsIt)
{
    auto model = makeModel();
    loaded(*model);
    model->show(DateSpan{start(), start().addSecs(10)});
    EXPECT_EQ(model->span(), 300);
    EXPECT_EQ(model->viewStart(), start().addSecs(-145));
    ASSERT_TRUE(model->selection());
    EXPECT_TRUE(model->panelOpen());
    model->show(DateSpan{start(), start().addSecs(7200)});
    EXPECT_EQ(model->span(), 10800);
    model->show(DateSpan{start(), start().addDays(20)});
    EXPECT_EQ(model->span(), 1'209'600);
}

TEST_F(TimelineViewModelTest, DaysCountFromLocalMidnightInHalfHourZones)
{
    const Calendar kolkata{kKolkata, Qt::Monday};
    // Three days: one tick per local midnight, which is 18:30 UTC.
    const QDateTime from(QDate(2026, 3, 10), QTime(13, 0), kKolkata);
    const QList<QDateTime> days = TimelineViewModel::ticks(from.toUTC(), 3 * 86400, kolkata);
    ASSERT_EQ(days.size(), 3);
    for (const QDateTime& tick : days) {
        EXPECT_EQ(tick.toTimeZone(kKolkata).time(), QTime(0, 0));
        EXPECT_EQ(tick.toUTC().time(), QTime(18, 30));
    }
    // Hours: on the local hour, not on the UTC one.
    const QList<QDateTime> hours = TimelineViewModel::ticks(from.toUTC(), 20000, kolkata);
    ASSERT_FALSE(hours.isEmpty());
    for (const QDateTime& tick : hours)
        EXPECT_EQ(tick.toTimeZone(kKolkata).time().minute(), 0);

    auto model = makeModel();
    loaded(*model);
    model->goToDay(start().addDays(-1));
    EXPECT_EQ(model->playhead(), start()) << "a day before the first moment lands on it";
    model->goToDay(end());
    EXPECT_EQ(model->playhead(), end());
    model->stepDay(-1);
    EXPECT_EQ(model->playhead(), start()) << "a day back is before the range";
}

// ---- Text mode, match boxes and copying ------------------------------------------

TEST_F(TimelineViewModelTest, TextModeReadsTheLinesOfEachFullFrameShown)
{
    auto model = makeModel();
    loaded(*model);
    const std::size_t before = m_engine->calls().size();

    model->text()->toggleTextMode();
    settle();
    ASSERT_EQ(model->text()->textLines().size(), 2u);
    EXPECT_EQ(model->text()->textLines()[0].text, u"Weekly REPORT");
    EXPECT_EQ(model->text()->textLines()[0].box, QRectF(4.0 / 64, 4.0 / 48, 40.0 / 64, 8.0 / 48)) << "normalised to the frame";
    EXPECT_EQ(model->text()->textLinesForEntry(), m_main.last());
    EXPECT_EQ(m_engine->calls().size(), before + 1);
    EXPECT_EQ(m_engine->calls().back().width, 64) << "the full frame, not a reduced one";

    model->step(-1);
    settle();
    EXPECT_EQ(model->entry()->id, m_main.at(m_main.size() - 2));
    EXPECT_EQ(model->text()->textLinesForEntry(), model->entry()->id) << "the lines follow the moment shown";
    EXPECT_EQ(m_engine->calls().size(), before + 2);

    model->text()->toggleTextMode();
    EXPECT_TRUE(model->text()->textLines().empty());
    EXPECT_FALSE(model->text()->textLinesForEntry());
}

TEST_F(TimelineViewModelTest, MatchBoxesFollowTheSearchQuery)
{
    auto model = makeModel();
    loaded(*model);
    const QRectF report(4.0 / 64, 4.0 / 48, 40.0 / 64, 8.0 / 48);

    struct Case {
        const char16_t* query;
        QList<QRectF> boxes;
        bool recognises;
    };
    const Case cases[] = {
        {u"r\u00C9port", {report}, true}, // accents and case folded
        {u"lun", {QRectF(4.0 / 64, 20.0 / 48, 20.0 / 64, 8.0 / 48)}, true}, // the start of a word
        {u"   ", {}, false},
        {u"a b", {}, false}, // one-letter words only
        {u"budget", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.query).toStdString());
        const std::size_t before = m_engine->calls().size();
        model->search()->setQuery(QString::fromUtf16(c.query));
        settle();
        EXPECT_EQ(model->text()->matchBoxes(), c.boxes);
        EXPECT_EQ(m_engine->calls().size(), before + (c.recognises ? 1 : 0));
    }

    model->search()->setQuery(u"report"_s);
    settle();
    ASSERT_EQ(model->text()->matchBoxes().size(), 1);
    model->clearSearch();
    EXPECT_TRUE(model->search()->query().isEmpty());
    EXPECT_TRUE(model->text()->matchBoxes().isEmpty());
    EXPECT_FALSE(model->chat()->hasQuery());
}

TEST_F(TimelineViewModelTest, LateMatchBoxesOfAnEarlierMomentAreDropped)
{
    auto model = makeModel();
    loaded(*model);
    m_hold = true;
    model->search()->setQuery(u"report"_s);
    ASSERT_EQ(m_queue.size(), 1u) << "the recognition of the moment shown";
    model->step(-1);
    drainQueue(); // the late recognition, then the step to the earlier moment and its own
    EXPECT_EQ(model->entry()->id, m_main.at(m_main.size() - 2));
    EXPECT_EQ(model->text()->matchBoxes().size(), 1);
    EXPECT_EQ(model->text()->textLinesForEntry(), model->entry()->id) << "the boxes' recognition serves text mode too";
}

TEST_F(TimelineViewModelTest, CopiesCarryTheOwnContentMark)
{
    auto model = makeModel();
    loaded(*model);
    model->text()->toggleTextMode();
    settle();

    model->text()->copyTextLine(1);
    EXPECT_EQ(m_clipboard->text, u"Lunch");
    EXPECT_TRUE(m_clipboard->formats.contains(ClipboardWatcher::kOwnContentType));
    EXPECT_EQ(model->text()->copiedLine(), u"Lunch"_s);
    EXPECT_FALSE(model->text()->copiedAll()) << "a line copy is not the whole text";
    wait(1500ms);
    EXPECT_FALSE(model->text()->copiedLine());

    model->text()->copyAllText();
    settle();
    EXPECT_EQ(m_clipboard->text, textOf(m_main.last())) << "the stored text, not the recognised lines";
    EXPECT_TRUE(m_clipboard->formats.contains(ClipboardWatcher::kOwnContentType));
    EXPECT_EQ(model->text()->copiedLine(), QString::fromUtf16(rewind::kAllTextMark));
    EXPECT_TRUE(model->text()->copiedAll());
    EXPECT_EQ(m_clipboard->writes, 2);
}

// ---- Compare with a base moment --------------------------------------------------

TEST_F(TimelineViewModelTest, CompareFollowsTheShownMomentAndDropsALateDiff)
{
    auto model = makeModel();
    loaded(*model);
    model->compare()->setCompareBase();
    settle();
    ASSERT_TRUE(model->compare()->compareBase());
    EXPECT_EQ(model->compare()->compareBase()->id, m_main.last());
    EXPECT_TRUE(model->compare()->diffOpen());
    EXPECT_TRUE(model->compare()->diffLines().isEmpty()) << "the base against itself";

    // Two steps back; the diff of the first arrives after the second's.
    m_hold = true;
    const std::int64_t first = m_main.at(m_main.size() - 2);
    const std::int64_t second = m_main.at(m_main.size() - 3);
    model->step(-1);
    runQueued(0); // the step
    runQueued(0); // the pin and note of `first`; its diff is queued
    ASSERT_EQ(m_queue.size(), 1u);
    model->step(-1);
    runQueued(1); // the step
    runQueued(1); // the pin and note of `second`; its diff is queued
    ASSERT_EQ(model->entry()->id, second);
    runQueued(1); // the diff of `second`
    runQueued(0); // the late diff of `first`
    drainQueue(); // pictures
    m_hold = false;

    EXPECT_EQ(model->entry()->id, second);
    EXPECT_EQ(model->compare()->diffLines(), rewind::compareLines(textOf(m_main.last()), textOf(second)));
    EXPECT_NE(model->compare()->diffLines(), rewind::compareLines(textOf(m_main.last()), textOf(first)));
    EXPECT_TRUE(model->hasImage()) << "the late diff did not take the picture of the moment shown";
    EXPECT_FALSE(model->loading());

    model->compare()->close();
    EXPECT_FALSE(model->compare()->compareBase());
    EXPECT_FALSE(model->compare()->diffOpen());
    model->step(-1);
    settle();
    EXPECT_TRUE(model->compare()->diffLines().isEmpty()) << "nothing is compared once closed";
}

// ---- Side chat -------------------------------------------------------------------

TEST_F(TimelineViewModelTest, AskAppendsATurnAndCompletesItInPlace)
{
    auto model = makeModel();
    loaded(*model);
    m_database->history().addProfileNote({u"Works on the quarterly report"_s}, u"test"_s);
    model->search()->setQuery(u"text"_s);
    wait(1000ms);
    ASSERT_GT(model->search()->allHits().size(), RewindChat::kAskSeeds);
    EXPECT_EQ(model->searchHits().size(), model->search()->allHits().size());
    const AskEngine::Window used{start(), end()};
    m_outcome.answer = u"You edited text."_s;
    m_outcome.window = used;

    model->chat()->ask(u"   "_s);
    EXPECT_TRUE(model->chat()->turns().isEmpty());
    EXPECT_FALSE(model->panelOpen());

    // The view's list hears of one new row, then of that row's answer.
    RewindThread& rows = *model->chat()->thread();
    QSignalSpy inserted(&rows, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(&rows, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&rows, &QAbstractItemModel::modelReset);
    const auto role = [&](RewindThread::Role which) { return rows.data(rows.index(0), which); };

    m_hold = true;
    model->chat()->ask(u"  text  "_s);
    model->chat()->ask(u"another"_s);
    ASSERT_EQ(model->chat()->turns().size(), 1) << "one question at a time";
    EXPECT_EQ(inserted.size(), 1);
    EXPECT_TRUE(role(RewindThread::PendingRole).toBool());
    EXPECT_TRUE(role(RewindThread::AnswerRole).isNull());
    const RewindTurn pending = model->chat()->turns().first();
    EXPECT_EQ(pending.question, u"text");
    EXPECT_FALSE(pending.answer);
    EXPECT_FALSE(pending.window) << "nothing was picked";
    EXPECT_TRUE(model->chat()->asking());
    EXPECT_TRUE(model->panelOpen());

    drainQueue();
    ASSERT_EQ(model->chat()->turns().size(), 1);
    const RewindTurn& answered = model->chat()->turns().first();
    EXPECT_EQ(answered.id, pending.id) << "replaced in place";
    EXPECT_EQ(answered.answer, u"You edited text."_s);
    EXPECT_EQ(answered.window, (DateSpan{used.first, used.second})) << "the window the engine used";
    EXPECT_FALSE(model->chat()->asking());
    EXPECT_EQ(inserted.size(), 1);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 0);
    EXPECT_EQ(reset.size(), 0);
    EXPECT_FALSE(role(RewindThread::PendingRole).toBool());
    EXPECT_EQ(role(RewindThread::AnswerRole).toString(), u"You edited text."_s);
    EXPECT_EQ(role(RewindThread::WindowStartRole).toDateTime(), used.first);
    ASSERT_EQ(m_asked.size(), 1);
    EXPECT_EQ(m_asked[0].seeds, model->search()->allHits().mid(0, RewindChat::kAskSeeds)) << "the first eight hits";
    EXPECT_EQ(m_asked[0].notes, QStringList{u"Works on the quarterly report"_s});
    EXPECT_TRUE(model->search()->query().isEmpty()) << "the question typed into the field is cleared";
}

TEST_F(TimelineViewModelTest, AnAnswerForAClearedChatIsDropped)
{
    auto model = makeModel();
    loaded(*model);
    m_database->history().addProfileNote({u"Works on the quarterly report"_s}, u"test"_s);
    m_learns = false;
    model->select(start().addSecs(20), 20);
    ASSERT_TRUE(model->selection());

    m_hold = true;
    model->chat()->ask(u"What changed?"_s);
    EXPECT_EQ(model->chat()->turns().first().window, model->selection()) << "the picked stretch";
    model->chat()->clearThread();
    drainQueue();
    EXPECT_TRUE(model->chat()->turns().isEmpty());
    EXPECT_FALSE(model->chat()->asking());
    ASSERT_EQ(m_asked.size(), 1);
    EXPECT_TRUE(m_asked[0].notes.isEmpty()) << "not learning about the user";
    ASSERT_TRUE(m_asked[0].window);
    EXPECT_EQ(m_asked[0].window->first, model->selection()->start);

    m_hold = false;
    m_outcome = {}; // no language model answers
    model->chat()->ask(u"Again"_s);
    settle();
    ASSERT_EQ(model->chat()->turns().size(), 1);
    EXPECT_EQ(model->chat()->turns().first().answer, RewindChat::kNoModelAnswer);
}

TEST_F(TimelineViewModelTest, BuildingASkillWithoutABuilderDoesNothing)
{
    auto model = makeModel();
    loaded(*model);
    model->select(start().addSecs(20), 20);
    model->chat()->buildSkill();
    EXPECT_FALSE(model->chat()->buildingSkill());
    EXPECT_FALSE(model->chat()->lastSkillName());
    EXPECT_FALSE(model->chat()->canBuildSkills());
}

// Nothing kept yet: Rewind says to turn recording on only while it is off.
TEST_F(TimelineViewModelTest, TheEmptyStateFollowsTheRecordingSwitch)
{
    auto model = makeModel();
    bool recording = false;
    model->setRecordingActive([&recording] { return recording; });
    EXPECT_EQ(model->emptyMessage(), TimelineViewModel::kEmptyRecordingOff);
    recording = true;
    model->recordingDidChange();
    EXPECT_EQ(model->property("emptyMessage").toString(), TimelineViewModel::kEmptyRecordingOn);
}

// The note button shows only with a note window behind it.
TEST_F(TimelineViewModelTest, NotesAreOfferedOnlyWithANoteWindow)
{
    for (const bool window : {false, true}) {
        SCOPED_TRACE(window ? "with a note window" : "without one");
        m_noteWindow = window;
        auto model = makeModel();
        EXPECT_EQ(model->moment()->property("canNote").toBool(), window);
    }
}

// ---- Moment actions --------------------------------------------------------------

TEST_F(TimelineViewModelTest, ForgetMomentDeletesItsRowAndMovesOn)
{
    auto model = makeModel();
    loaded(*model);
    const std::int64_t last = m_main.last();
    const std::int64_t previous = m_main.at(m_main.size() - 2);
    model->step(-1);
    settle();
    ASSERT_EQ(model->entry()->id, previous);

    model->moment()->forgetMoment();
    settle();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM capture WHERE id = ?", previous), 0);
    EXPECT_EQ(model->entry()->id, last) << "the next later moment";

    model->moment()->forgetMoment();
    settle();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM capture WHERE id = ?", last), 0);
    EXPECT_EQ(model->entry()->id, last) << "the last one stays on screen";
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM capture"), m_main.size() + m_side.size() - 2);
}

TEST_F(TimelineViewModelTest, ForgetSelectionRemovesRowsAndFiles)
{
    auto model = makeModel();
    loaded(*model);
    model->select(start().addSecs(20), 20);
    const DateSpan picked = *model->selection();
    model->search()->setQuery(u"text"_s);
    const auto segmentFiles = [this] { return QDir(segmentsFolder()).entryList(QDir::Files); };
    ASSERT_EQ(segmentFiles().size(), 3) << "the first stretch on each display and the later one";
    const int loads = model->counters().boundsReads;

    model->moment()->forgetSelection();
    EXPECT_FALSE(model->selection()) << "cleared at once";
    EXPECT_TRUE(model->search()->query().isEmpty());
    settle();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM capture WHERE capturedAt >= ? AND capturedAt <= ?", picked.start, picked.end), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM segment"), 1) << "the two segments that overlapped the stretch went whole";
    EXPECT_EQ(segmentFiles().size(), 1) << "and their files with them";
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM capture"), 2) << "the later moments stay";
    EXPECT_EQ(model->counters().boundsReads, loads + 1) << "the timeline was loaded again";
    ASSERT_TRUE(model->range());
    EXPECT_EQ(model->range()->start, m_times.value(m_main.at(m_main.size() - 2)));

    model->moment()->forgetSelection(); // nothing picked
    settle();
    EXPECT_EQ(model->counters().boundsReads, loads + 1);
}

TEST_F(TimelineViewModelTest, PinAndNoteRoundTrip)
{
    auto model = makeModel();
    loaded(*model);
    const std::int64_t id = m_main.last();
    EXPECT_FALSE(model->moment()->currentPinned());

    m_hold = true;
    model->moment()->togglePin();
    EXPECT_TRUE(model->moment()->currentPinned()) << "before the write";
    model->moment()->togglePin();
    model->moment()->togglePin();
    ASSERT_EQ(m_queue.size(), 3u);
    runQueued(2); // the writes in reverse
    runQueued(1);
    runQueued(0);
    m_hold = false;
    EXPECT_TRUE(model->moment()->currentPinned());
    EXPECT_TRUE(m_database->captures().isPinned(id)) << "the stored flag ends as shown";

    model->moment()->editNote();
    ASSERT_TRUE(m_noteOpened);
    EXPECT_EQ(m_noteOpened->id, id);
    EXPECT_EQ(m_noteOpened->headline, RewindMoment::kAddNote);
    EXPECT_TRUE(m_noteOpened->isNew);
    m_database->captures().setNote(id, u"Ask about the invoice"_s); // what the note window stores
    m_noteOpened->saved(id, u"Ask about the invoice"_s);
    EXPECT_EQ(model->moment()->currentNote(), u"Ask about the invoice"_s);
    model->moment()->editNote();
    EXPECT_EQ(m_noteOpened->headline, RewindMoment::kEditNote);
    EXPECT_FALSE(m_noteOpened->isNew);

    model->step(-1);
    settle();
    EXPECT_FALSE(model->moment()->currentPinned());
    EXPECT_FALSE(model->moment()->currentNote());
    m_noteOpened->saved(id, u"Changed"_s);
    EXPECT_FALSE(model->moment()->currentNote()) << "a save for a moment no longer shown";
    model->step(1);
    settle();
    EXPECT_TRUE(model->moment()->currentPinned()) << "read again on show";
    EXPECT_EQ(model->moment()->currentNote(), u"Ask about the invoice"_s);
}

TEST_F(TimelineViewModelTest, OpenSourceOpensOnlyTheConfirmedWebPageElseTheApp)
{
    auto model = makeModel();
    loaded(*model);
    const TimelineEntry shown = *model->entry();
    m_apps->running = {shown.bundleID};

    struct Case {
        std::optional<QString> url;
        std::optional<QString> confirmed;
        QString address; // what the view shows; empty: none
        QString opened; // empty: nothing opened
        bool app; // the app is brought forward
    };
    const QString page = u"https://example.com/a?b=1"_s;
    const Case cases[] = {
        {u" example.com/a?b=1 "_s, page, page, page, false},
        {page, std::nullopt, page, {}, false}, // not confirmed yet
        {page, u"https://evil.example/"_s, page, {}, false}, // not what was shown
        {u"http://example.com/"_s, u"http://example.com/"_s, u"http://example.com/"_s, u"http://example.com/"_s, false},
        {u"javascript:alert(1)"_s, u"javascript:alert(1)"_s, {}, {}, true},
        {u"file:///etc/passwd"_s, u"file:///etc/passwd"_s, {}, {}, true},
        {u"ftp://example.com/"_s, u"ftp://example.com/"_s, {}, {}, true},
        {std::nullopt, std::nullopt, {}, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.value_or(u"no address"_s).toStdString());
        m_urls->opened.clear();
        m_apps->activated.clear();
        TimelineEntry entry = shown;
        entry.url = c.url;
        model->show(entry);
        settle();
        EXPECT_EQ(model->moment()->property("sourceAddress").toString(), c.address);
        model->moment()->openSource(c.confirmed.value_or(QString()));
        EXPECT_EQ(m_urls->opened.isEmpty() ? QString() : m_urls->opened.first().toString(QUrl::FullyEncoded), c.opened);
        EXPECT_EQ(m_apps->activated.size(), c.app ? 1 : 0);
    }

    m_apps->running.clear();
    m_apps->installed = {shown.bundleID};
    m_apps->activated.clear();
    model->moment()->openSource(QString());
    EXPECT_TRUE(m_apps->launched.isEmpty()) << "a closed app is not started";
    EXPECT_TRUE(m_apps->activated.isEmpty());
}

} // namespace
} // namespace tavrik
