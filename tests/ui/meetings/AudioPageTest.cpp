// The page of everything heard: its model's runs, periods and reloads on a
// real store with a manual clock, and the QML page offscreen. With
// TAVRIK_WRITE_REFERENCE=1 it also writes its pictures, light and dark, to
// tests/ui/reference/audio/ for review.
#include "ui/meetings/audio/AudioModel.h"

#include "MeetingsUiSupport.h"
#include "database/Database.h"
#include "database/DatabaseTestSupport.h"
#include "database/MeetingStore.h"
#include "database/RecordIO.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

#include <deque>
#include <memory>

Q_IMPORT_QML_PLUGIN(Tavrik_Meetings_AudioPlugin)

namespace tavrik {
namespace {

using namespace Qt::Literals::StringLiterals;

QDateTime utc(int day, int hour, int minute, int second = 0)
{
    return QDateTime(QDate(2025, 3, day), QTime(hour, minute, second), Qt::UTC);
}

HeardLine heard(std::int64_t id, std::int64_t meeting, const QString& speaker, const QDateTime& at, const QDateTime& endAt)
{
    return HeardLine{id, meeting, u"Weekly"_s, at, endAt, speaker, u"line %1"_s.arg(id), {}};
}

// The ids of each run's lines, runs in the order made.
QList<QList<std::int64_t>> ids(const QList<AudioModel::Run>& runs)
{
    QList<QList<std::int64_t>> result;
    for (const AudioModel::Run& run : runs) {
        QList<std::int64_t> lineIDs;
        for (const HeardLine& line : run.lines)
            lineIDs << line.id;
        result << lineIDs;
    }
    return result;
}

TEST(AudioModelRunsTest, GroupsConsecutiveLinesOfOneSpeakerInOneMeeting)
{
    using Runs = QList<QList<std::int64_t>>;
    // Newest first, as the query returns them.
    struct Case {
        const char* name;
        QList<HeardLine> lines;
        Runs runs;
    };
    const Case cases[] = {
        {"gaps of 45 s and 32 s join; 60 s after the end starts a new run",
         {heard(4, 1, u"you"_s, utc(10, 10, 2, 40), utc(10, 10, 2, 45)), heard(3, 1, u"you"_s, utc(10, 10, 1, 30), utc(10, 10, 1, 40)),
          heard(2, 1, u"you"_s, utc(10, 10, 0, 50), utc(10, 10, 0, 58)), heard(1, 1, u"you"_s, utc(10, 10, 0, 0), utc(10, 10, 0, 5))},
         Runs{{4}, {1, 2, 3}}},
        {"59.9 s joins",
         {heard(2, 1, u"you"_s, QDateTime(utc(10, 10, 1, 4)).addMSecs(900), utc(10, 10, 1, 10)),
          heard(1, 1, u"you"_s, utc(10, 10, 0, 0), utc(10, 10, 0, 5))},
         Runs{{1, 2}}},
        {"overlapping lines join",
         {heard(2, 1, u"others-1"_s, utc(10, 10, 0, 3), utc(10, 10, 0, 9)),
          heard(1, 1, u"others-1"_s, utc(10, 10, 0, 0), utc(10, 10, 0, 5))},
         Runs{{1, 2}}},
        {"another speaker in between separates",
         {heard(3, 1, u"you"_s, utc(10, 10, 0, 20), utc(10, 10, 0, 25)), heard(2, 1, u"others"_s, utc(10, 10, 0, 10), utc(10, 10, 0, 15)),
          heard(1, 1, u"you"_s, utc(10, 10, 0, 0), utc(10, 10, 0, 5))},
         Runs{{3}, {2}, {1}}},
        {"labels compare exactly",
         {heard(2, 1, u"others-2"_s, utc(10, 10, 0, 10), utc(10, 10, 0, 15)),
          heard(1, 1, u"others-1"_s, utc(10, 10, 0, 0), utc(10, 10, 0, 5))},
         Runs{{2}, {1}}},
        {"one label in two meetings back to back",
         {heard(2, 2, u"you"_s, utc(10, 10, 0, 5), utc(10, 10, 0, 9)), heard(1, 1, u"you"_s, utc(10, 10, 0, 0), utc(10, 10, 0, 5))},
         Runs{{2}, {1}}},
        {"nothing", {}, Runs{}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ids(AudioModel::makeRuns(c.lines)), c.runs) << c.name;

    const QList<AudioModel::Run> runs = AudioModel::makeRuns(cases[0].lines);
    EXPECT_EQ(runs[1].id(), 1);
    EXPECT_EQ(runs[1].start(), utc(10, 10, 0, 0));
    EXPECT_EQ(runs[1].end(), utc(10, 10, 1, 40));
}

TEST(AudioModelRunsTest, DurationAndPeriodBounds)
{
    const std::pair<double, const char*> durations[] = {{0.4, "1s"}, {0, "1s"},          {1, "1s"},           {45.5, "45s"},
                                                        {59.9, "59s"}, {60, "1m 00s"}, {65, "1m 05s"}, {3725, "62m 05s"}, {4500, "75m 00s"}};
    for (const auto& [seconds, text] : durations)
        EXPECT_EQ(AudioModel::durationText(seconds), QLatin1String(text)) << seconds;

    // Days are local: in Berlin, 00:05 on 30 March 2025 is 23:05 UTC the day
    // before, and the clocks move forward that night.
    const Calendar berlin{QTimeZone("Europe/Berlin"), Qt::Monday};
    const QDateTime justAfterMidnight = QDateTime(QDate(2025, 3, 30), QTime(0, 5), berlin.timeZone);
    EXPECT_EQ(AudioModel::since(AudioModel::Period::today, justAfterMidnight, berlin),
              QDateTime(QDate(2025, 3, 30), QTime(0, 0), berlin.timeZone));
    // Seven calendar days back keeps the time of day across the clock change.
    const QDateTime noon = QDateTime(QDate(2025, 4, 2), QTime(12, 0), berlin.timeZone);
    EXPECT_EQ(AudioModel::since(AudioModel::Period::week, noon, berlin), QDateTime(QDate(2025, 3, 26), QTime(12, 0), berlin.timeZone));
    EXPECT_EQ(AudioModel::since(AudioModel::Period::week, noon, berlin)->toUTC(), utc(26, 11, 0));
    EXPECT_FALSE(AudioModel::since(AudioModel::Period::all, noon, berlin));
}

class AudioModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_db = std::make_shared<Database>(m_dir.filePath(u"tavrik.sqlite"_s), testing::randomKey());
    }

    AudioModel::Services services()
    {
        AudioModel::Services services;
        services.database = [this] { return m_open ? m_db : nullptr; };
        services.clock = &m_clock;
        services.background = [this](std::function<void()> job) { m_jobs.push_back(std::move(job)); };
        services.calendar = [] { return Calendar{QTimeZone::utc(), Qt::Monday}; };
        services.locale = QLocale(QLocale::English, QLocale::UnitedStates);
        services.audioMemory = [this] { return m_audioMemory; };
        services.setAudioMemory = [this](bool on) { m_audioMemory = on; };
        services.audioMemoryProblem = [this] { return m_audioMemoryProblem; };
        services.speechModelInstalled = [this] { return m_speechModel; };
        services.defaultMeetingLanguage = [] { return u"en-US"_s; };
        services.openMeeting = [this](std::int64_t id) { m_opened << id; };
        return services;
    }

    std::int64_t meeting(const QString& title, const QDateTime& start, const std::optional<QString>& names = {})
    {
        MeetingRecord record;
        record.title = title;
        record.startedAt = start;
        record.speakerNames = names;
        m_db->write([&](Connection& writer) { insertRecord(writer, record); });
        return *record.id;
    }

    void line(std::int64_t meetingID, const QDateTime& at, double seconds, const QString& speaker, const QString& text)
    {
        TranscriptSegment segment{std::nullopt, meetingID, at, at.addMSecs(qint64(seconds * 1000)), speaker, text};
        m_db->meetings().insertTranscriptSegment(segment);
    }

    // Runs the queued reads, in order, and delivers their results.
    int runJobs()
    {
        int count = 0;
        while (!m_jobs.empty()) {
            std::function<void()> job = std::move(m_jobs.front());
            m_jobs.pop_front();
            job();
            ++count;
        }
        QCoreApplication::processEvents();
        return count;
    }

    QTemporaryDir m_dir;
    std::shared_ptr<Database> m_db;
    bool m_open = true;
    bool m_audioMemory = false;
    QString m_audioMemoryProblem;
    bool m_speechModel = false;
    QList<std::int64_t> m_opened;
    ManualClock m_clock{utc(12, 15, 0)};
    std::deque<std::function<void()>> m_jobs;
};

TEST_F(AudioModelTest, FiltersReloadAtOnceAndWordsAfterAPause)
{
    const std::int64_t weekly = meeting(u"Weekly"_s, utc(12, 9, 0), u"{\"others-1\":\"Maria\"}"_s);
    line(weekly, utc(12, 9, 0), 4, u"you"_s, u"Shall we look at the budget?"_s);
    line(weekly, utc(12, 9, 1), 4, u"others-1"_s, u"The budget is fine."_s);
    line(weekly, utc(1, 9, 0), 4, u"you"_s, u"An old line"_s);

    AudioModel model(services());
    EXPECT_EQ(model.who(), AudioModel::Who::all);
    EXPECT_EQ(model.period(), AudioModel::Period::week);
    model.reload();
    EXPECT_FALSE(model.loaded()) << "the read has not come back yet";
    EXPECT_EQ(runJobs(), 1);
    EXPECT_TRUE(model.loaded());
    ASSERT_EQ(model.runs().size(), 2) << "the line of 1 March is older than 7 days";
    const QVariantMap newest = model.runItems().front().toMap();
    EXPECT_EQ(newest.value(u"speaker"_s).toString(), u"Maria"_s);
    EXPECT_EQ(newest.value(u"day"_s).toString(), u"Wednesday, March 12"_s);
    EXPECT_EQ(newest.value(u"time"_s).toString(), u"9:01:00 AM"_s);
    EXPECT_EQ(model.runItems().back().toMap().value(u"day"_s).toString(), QString()) << "one caption per day";

    // Filters reload at once, also when set to the value they hold.
    model.setWho(AudioModel::Who::you);
    EXPECT_EQ(runJobs(), 1);
    EXPECT_EQ(model.runs().size(), 1);
    model.setWho(AudioModel::Who::you);
    EXPECT_EQ(runJobs(), 1);
    model.setPeriodValue(u"all"_s);
    EXPECT_EQ(model.period(), AudioModel::Period::all);
    EXPECT_EQ(runJobs(), 1);
    EXPECT_EQ(model.runs().size(), 2);

    // Five characters 0.1 s apart: one read, 0.2 s after the last.
    model.setWhoValue(u"all"_s);
    runJobs();
    for (const QString& typed : {u"b"_s, u"bu"_s, u"bud"_s, u"budg"_s, u"budge"_s}) {
        model.setQuery(typed);
        m_clock.advance(std::chrono::milliseconds(100));
        EXPECT_TRUE(m_jobs.empty());
    }
    m_clock.advance(std::chrono::milliseconds(99));
    EXPECT_TRUE(m_jobs.empty());
    m_clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(runJobs(), 1);
    EXPECT_EQ(model.runs().size(), 2);
    model.setQuery(u"budge"_s); // unchanged: still reloads after the pause
    m_clock.advance(AudioModel::kDebounce);
    EXPECT_EQ(runJobs(), 1);
    model.setQuery(u"fine"_s);
    m_clock.advance(AudioModel::kDebounce);
    runJobs();
    ASSERT_EQ(model.runs().size(), 1);
    EXPECT_EQ(model.runs().front().lines.front().text, u"The budget is fine."_s);
}

TEST_F(AudioModelTest, OnlyTheNewestReloadAppliesAndFailuresShowNothing)
{
    const std::int64_t weekly = meeting(u"Weekly"_s, utc(12, 9, 0));
    line(weekly, utc(12, 9, 0), 4, u"you"_s, u"Mine"_s);
    line(weekly, utc(12, 9, 1), 4, u"others"_s, u"Theirs"_s);

    AudioModel model(services());
    // Without a database nothing is read and nothing changes.
    m_open = false;
    model.reload();
    EXPECT_EQ(runJobs(), 0);
    EXPECT_FALSE(model.loaded());
    m_open = true;

    // The older read finishing last is dropped.
    model.setWho(AudioModel::Who::you);
    model.setWho(AudioModel::Who::others);
    ASSERT_EQ(m_jobs.size(), 2u);
    std::function<void()> older = std::move(m_jobs.front());
    m_jobs.pop_front();
    runJobs();
    older();
    QCoreApplication::processEvents();
    ASSERT_EQ(model.runs().size(), 1);
    EXPECT_EQ(model.runs().front().lines.front().text, u"Theirs"_s);

    // A failing read shows nothing, and counts as loaded.
    m_db->write([](Connection& writer) { writer.execute("DROP TABLE transcript"); });
    model.reload();
    runJobs();
    EXPECT_TRUE(model.runs().isEmpty());
    EXPECT_TRUE(model.loaded());
    EXPECT_EQ(model.emptyTitle(), u"Nothing heard yet"_s);
    model.setQuery(u"  "_s);
    EXPECT_EQ(model.emptyTitle(), u"No match"_s) << "spaces count as a query here";
    EXPECT_EQ(model.emptyMessage(), u"Nobody said that in this period."_s);

    EXPECT_EQ(model.languageNote(), u"Language: English"_s);
    m_speechModel = true;
    EXPECT_EQ(model.languageNote(), u"Language: detected per chunk (Whisper)"_s);
    model.setAudioMemory(true);
    EXPECT_TRUE(m_audioMemory);
}

class AudioPageTest : public AudioModelTest {
protected:
    void show(AudioModel& model)
    {
        m_view = test::createView(m_engine, "import Tavrik.Meetings.Audio\nAudioPage {}", {{u"model"_s, QVariant::fromValue<QObject*>(&model)}});
        ASSERT_TRUE(m_view);
        m_window.resize(980, 720);
        m_view->setParentItem(m_window.contentItem());
        m_view->setSize(m_window.size());
        m_window.show();
        QCoreApplication::processEvents();
    }

    void TearDown() override
    {
        if (m_view)
            m_view->setParentItem(nullptr);
    }

    QQmlEngine m_engine;
    QQuickWindow m_window;
    std::unique_ptr<QQuickItem> m_view;
};

TEST_F(AudioPageTest, ShowsTheRunsUnderADayCaptionEach)
{
    const std::int64_t planning = meeting(u"Product planning"_s, utc(12, 14, 2), u"{\"others-1\":\"Maria Keller\"}"_s);
    line(planning, utc(12, 14, 2, 5), 6.5, u"you"_s, u"Let's start with the launch date. Are we still on for Friday?"_s);
    line(planning, utc(12, 14, 2, 14), 4, u"you"_s, u"Support asked for one more week."_s);
    line(planning, utc(12, 14, 2, 21), 9, u"others-1"_s,
         u"Friday works if the release notes are done by Wednesday. I can take the German translation myself."_s);
    line(planning, utc(12, 14, 2, 33), 5, u"others-2"_s, u"Then marketing needs the screenshots by Tuesday."_s);
    const std::int64_t ambient = meeting(QString(), utc(11, 17, 40));
    line(ambient, utc(11, 17, 41, 2), 3, u"others"_s, u"Did anyone water the plants?"_s);
    line(ambient, utc(11, 17, 41, 9), 2.4, u"others"_s, u"I think so, this morning."_s);

    AudioModel model(services());
    model.setMeetingRecording(true);
    show(model);
    EXPECT_FALSE(test::findVisible(m_view.get(), "emptyState")) << "no empty state before the first reload";
    runJobs(); // the page reloads when it appears
    test::settle();
    EXPECT_EQ(test::findAllVisible(m_view.get(), "runEntry").size(), 4);
    EXPECT_EQ(test::findAllVisible(m_view.get(), "dayCaption").size(), 2);
    QObject* open = test::findVisible(m_view.get(), "meetingButton");
    ASSERT_TRUE(open);
    QMetaObject::invokeMethod(open, "clicked");
    EXPECT_EQ(m_opened, QList<std::int64_t>{planning});
    test::writeReference(m_window, "audio", "runs");

    model.setPeriod(AudioModel::Period::today);
    model.setQuery(u"tomatoes"_s);
    m_clock.advance(AudioModel::kDebounce);
    runJobs();
    test::settle();
    EXPECT_TRUE(test::findVisible(m_view.get(), "emptyState"));
    test::writeReference(m_window, "audio", "no-match");
    m_view->setParentItem(nullptr);
    m_view.reset(); // before the model
}

// The header is as tall as it draws from its first layout on: Refresh,
// at its bottom end, never lies over the switch row under it.
TEST_F(AudioPageTest, RefreshStaysInTheHeaderAboveTheLanguageNote)
{
    m_audioMemoryProblem = u"Audio memory needs a microphone, and none answers: no sound server is running, or it has no input device."_s;
    AudioModel model(services());
    show(model);
    runJobs();
    test::settle();
    const auto scene = [](QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); };
    QQuickItem* refresh = test::findVisible(m_view.get(), "refreshButton");
    QQuickItem* note = test::findVisible(m_view.get(), "languageNote");
    QQuickItem* toggle = test::findVisible(m_view.get(), "audioMemorySwitch");
    ASSERT_TRUE(refresh && note && toggle);
    EXPECT_LE(scene(refresh).bottom(), scene(note).top()) << "Refresh ends at " << scene(refresh).bottom() << ", the note starts at " << scene(note).top();
    EXPECT_LE(scene(refresh).bottom(), scene(toggle).top());
    m_view->setParentItem(nullptr);
    m_view.reset(); // before the model
}

// Switched on without what it needs, audio memory reads off, cannot be
// pressed and says why; the empty page offers only what works.
TEST_F(AudioPageTest, AudioMemoryThatCannotListenReadsOffAndSaysWhy)
{
    m_audioMemory = true;
    m_audioMemoryProblem = u"Audio memory needs the Meeting transcription model: download it in Settings \u2192 Meetings."_s;
    AudioModel model(services());
    show(model);
    runJobs();
    test::settle();
    QQuickItem* toggle = test::findVisible(m_view.get(), "audioMemorySwitch");
    ASSERT_TRUE(toggle);
    EXPECT_FALSE(toggle->property("checked").toBool());
    EXPECT_FALSE(toggle->isEnabled());
    QQuickItem* problem = test::findVisible(m_view.get(), "audioMemoryProblem");
    ASSERT_TRUE(problem);
    EXPECT_EQ(problem->property("text").toString(), m_audioMemoryProblem);
    EXPECT_EQ(model.emptyMessage(), u"Nothing heard in this period. Record a meeting. "_s + m_audioMemoryProblem);
    model.setAudioMemory(false);
    EXPECT_TRUE(m_audioMemory) << "the setting waits for what it needs";
    // The header's wrapped title column settles only after a second layout.
    m_view->setWidth(m_window.width() - 1);
    test::settle();
    m_view->setWidth(m_window.width());
    test::settle();
    test::writeReference(m_window, "audio", "cannot-listen");

    // The model came in: it listens, and the page does not ask to turn it on.
    m_audioMemoryProblem.clear();
    model.audioMemoryDidChange();
    test::settle();
    EXPECT_TRUE(toggle->property("checked").toBool());
    EXPECT_FALSE(test::findVisible(m_view.get(), "audioMemoryProblem"));
    EXPECT_EQ(model.emptyMessage(), u"Nothing heard in this period. Record a meeting; audio memory listens while Tavrik records the screen."_s);
    m_audioMemory = false;
    model.audioMemoryDidChange();
    EXPECT_EQ(model.emptyMessage(), u"Nothing heard in this period. Record a meeting, or turn on audio memory above."_s);
    m_view->setParentItem(nullptr);
    m_view.reset();
}

} // namespace
} // namespace tavrik

TAVRIK_QML_TEST_MAIN()
