// Rewind's timeline model over a real store with sealed segments on two
// displays: where load() puts the latest moment, the zoom and pan clamps, a
// burst of playhead moves reading and decoding once, stepping staying on its
// display, open(hit:) winning over a load under way; text mode and match
// boxes on real frames, copying and the comparison as the shown moment moves.
#include "ui/rewind/TimelineFixture.h"

#include "database/TimelineStore.h"

namespace tavrik::test {
namespace {

class TimelineViewModelTest : public TimelineFixture {};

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

    // The first move is a jump and starts its decode at once; the second
    // cancels it before it decodes anything, and the rest only restart the
    // pause.
    m_hold = true;
    for (int i = 0; i < 5; ++i) {
        model->movePlayhead(start().addSecs(41 - 10 * i)); // ends at 1 s: the first moment
        m_clock.advance(10ms);
        settle();
    }
    EXPECT_EQ(model->counters().earlyDecodes, before.earlyDecodes + 1);
    EXPECT_TRUE(model->loading());
    EXPECT_EQ(model->counters().nearestReads, before.nearestReads) << "still within the pause";
    wait(60ms);
    drainQueue();
    m_hold = false;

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

TEST_F(TimelineViewModelTest, WhileThePlayheadMovesTheNearestShownPictureStandsInUntilTheExactOne)
{
    auto model = makeModel();
    loaded(*model);
    const auto showAt = [&](int seconds) {
        model->movePlayhead(start().addSecs(seconds));
        wait(60ms);
        return model->image();
    };
    const QImage at20 = showAt(20);
    showAt(7200);
    m_warmUps.clear(); // only pictures shown are cached
    const auto exactPicture = [&] { return m_reader->cachedImage(model->entry()->frame).value_or(QImage()); };

    // Painted at once, from the reader's cache: the moment at 20 s is the
    // nearest one shown to 31 s.
    const int decodes = m_reader->counters().decodes;
    const int token = model->imageToken();
    m_hold = true; // the jump's own decode waits
    model->movePlayhead(start().addSecs(31));
    EXPECT_EQ(model->imageToken(), token + 1);
    EXPECT_EQ(model->image().cacheKey(), at20.cacheKey());
    EXPECT_TRUE(model->loading());
    EXPECT_EQ(m_reader->counters().decodes, decodes) << "a preview never decodes";

    wait(60ms);
    drainQueue();
    EXPECT_EQ(m_reader->counters().decodes, decodes + 1) << "the pause's show takes the jump's decode";
    ASSERT_TRUE(model->entry());
    EXPECT_EQ(model->entry()->id, m_main.at(3)) << "the exact moment replaces it";
    EXPECT_NE(model->image().cacheKey(), at20.cacheKey());
    EXPECT_EQ(model->image().cacheKey(), exactPicture().cacheKey());
    EXPECT_FALSE(model->loading());

    // A newer move cancels the decodes under way, the jump's own and the
    // exact picture's: neither decodes, nor paints over the newer preview.
    model->movePlayhead(start().addSecs(40));
    wait(60ms);
    const int loads = model->counters().pictureLoads;
    while (model->counters().pictureLoads == loads && m_queue.size() > 1)
        runQueued(m_queue.size() - 1); // the pause's reads; the jump's decode stays held
    ASSERT_EQ(model->counters().pictureLoads, loads + 1) << "the decode for 40 s is held";
    ASSERT_EQ(m_queue.size(), 2u);
    model->movePlayhead(start().addSecs(11));
    EXPECT_EQ(model->image().cacheKey(), at20.cacheKey()) << "the moment at 20 s is nearest to 11 s";
    runQueued(1);
    runQueued(0);
    const FrameRef at40 = m_database->timeline().nearestTimelineEntry(start().addSecs(40), 0)->frame;
    EXPECT_FALSE(m_reader->cachedImage(at40));
    EXPECT_EQ(model->image().cacheKey(), at20.cacheKey());
    wait(60ms);
    drainQueue();
    ASSERT_TRUE(model->entry());
    EXPECT_EQ(model->entry()->id, m_main.at(1));
    EXPECT_EQ(model->image().cacheKey(), exactPicture().cacheKey());
    EXPECT_FALSE(model->loading());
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

// Nothing kept yet: Rewind says to turn recording on only while it is off,
// and offers the switch that does it only when one is given.

TEST_F(TimelineViewModelTest, TheEmptyStateFollowsTheRecordingSwitch)
{
    auto model = makeModel();
    bool recording = false;
    model->setRecordingActive([&recording] { return recording; });
    EXPECT_EQ(model->emptyMessage(), TimelineViewModel::kEmptyRecordingOff);
    EXPECT_FALSE(model->property("canTurnRecordingOn").toBool()) << "no switch given: no button";
    model->turnRecordingOn();

    int turnedOn = 0;
    model->setTurnRecordingOn([&] {
        ++turnedOn;
        recording = true;
    });
    EXPECT_TRUE(model->property("canTurnRecordingOn").toBool());
    QSignalSpy changed(model.get(), &TimelineViewModel::recordingChanged);
    QMetaObject::invokeMethod(model.get(), "turnRecordingOn");
    EXPECT_EQ(turnedOn, 1);
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(model->property("emptyMessage").toString(), TimelineViewModel::kEmptyRecordingOn);
    EXPECT_FALSE(model->property("canTurnRecordingOn").toBool()) << "recording on: nothing to turn on";
    model->setRecordingPause([] { return u"Paused until 14:30"_s; });
    EXPECT_EQ(model->emptyMessage(), TimelineViewModel::pausedEmptyMessage(u"Paused until 14:30"_s));
    EXPECT_FALSE(model->property("canTurnRecordingOn").toBool()) << "paused, not off";
    model->setRecordingPause(nullptr);
    model->turnRecordingOn();
    EXPECT_EQ(turnedOn, 1);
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

} // namespace
} // namespace tavrik::test
