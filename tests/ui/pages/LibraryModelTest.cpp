// The Library page's state over a real keyed store in a fixed time zone: the
// rows of a day from its half-hour windows and its blocks, the days with
// captures, loads that land out of order or for a day no longer shown,
// single and whole-day write-ups, and the texts of the day strip.
#include "ui/pages/LibraryModel.h"

#include "database/DatabaseFixture.h"
#include "database/ScopedTimeZone.h"
#include "support/HeldWork.h"

#include <QSignalSpy>

#include <deque>

namespace tavrik {
namespace {

using namespace Qt::Literals::StringLiterals;

// Background work held in a list the test runs in any order, each job's
// result landing on the main thread before the next.
class Jobs {
public:
    std::function<void(std::function<void()>)> runner()
    {
        return [this](std::function<void()> job) { m_jobs.push_back(std::move(job)); };
    }
    std::size_t size() const { return m_jobs.size(); }
    void runAt(std::size_t index)
    {
        auto job = std::move(m_jobs.at(index));
        m_jobs.erase(m_jobs.begin() + qsizetype(index));
        job();
        QCoreApplication::processEvents();
    }
    void runAll()
    {
        while (!m_jobs.empty())
            runAt(0);
    }

private:
    std::deque<std::function<void()>> m_jobs;
};

ActivityBlockRecord block(const QDateTime& start, const QString& title, int moments = 9)
{
    ActivityBlockRecord record;
    record.start = start;
    record.end = start.addSecs(1800);
    record.title = title;
    record.summary = title + u" in detail."_s;
    record.moments = moments;
    record.generatedAt = start.addSecs(3600);
    return record;
}

QList<QDateTime> startsOf(const QList<LibraryRow>& rows)
{
    QList<QDateTime> starts;
    for (const LibraryRow& row : rows)
        starts.append(row.start);
    return starts;
}

TEST(LibraryRowsTest, WindowsMergeWithBlocks)
{
    const QDateTime t0(QDate(2025, 3, 10), QTime(9, 0), Qt::UTC);
    const auto half = [&](int n) { return t0.addSecs(1800 * n); };
    const ActivityBlockRecord first = block(half(2), u"First"_s);
    const ActivityBlockRecord second = block(half(2), u"Second"_s);
    const ActivityBlockRecord orphan = block(half(1), u"Orphan"_s, 5);
    const ActivityBlockRecord running = block(half(4), u"Running"_s, 3);

    const QList<LibraryRow> rows =
        libraryRows({{half(3), 20, false}, {half(2), 11, true}, {half(0), 8, false}}, {running, first, second, orphan});

    EXPECT_EQ(startsOf(rows), (QList<QDateTime>{half(4), half(3), half(2), half(1), half(0)}));
    EXPECT_EQ(rows[0], (LibraryRow{half(4), 3, running})) << "the half hour in progress shows only as its block";
    EXPECT_EQ(rows[1], (LibraryRow{half(3), 20, std::nullopt}));
    EXPECT_EQ(rows[2], (LibraryRow{half(2), 11, first})) << "the window's count, the first block of that start";
    EXPECT_EQ(rows[3], (LibraryRow{half(1), 5, orphan})) << "a block alone keeps its own count";
    EXPECT_EQ(rows[4], (LibraryRow{half(0), 8, std::nullopt}));
    EXPECT_TRUE(libraryRows({}, {}).isEmpty());
}

TEST(LibraryTextTest, DayLabelsAndCounts)
{
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    // New York's clocks went forward on 9 March 2025: that day has 23 hours.
    const Calendar newYork{QTimeZone("America/New_York")};
    const QDateTime now(QDate(2025, 3, 10), QTime(0, 30), newYork.timeZone);
    const struct Case {
        QDate day;
        const char* label;
    } cases[] = {
        {QDate(2025, 3, 10), "Today"},
        {QDate(2025, 3, 9), "Yesterday"},
        {QDate(2025, 3, 8), "Sat, Mar 8"},
        {QDate(2025, 3, 3), "Mon, Mar 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(libraryDayLabel(newYork.startOfDay(c.day), now, newYork, english), QLatin1String(c.label));
    }
    EXPECT_EQ(unwrittenText(1), u"1 block not written up yet"_s);
    EXPECT_EQ(unwrittenText(3), u"3 blocks not written up yet"_s);
}

// A day without rows says why, from what the half hours really hold.
TEST(LibraryTextTest, TheEmptyStateSaysWhyADayHasNoRows)
{
    const QDateTime noon(QDate(2025, 3, 10), QTime(12, 0), Qt::UTC);
    using Window = LibraryStore::BlockWindow;
    const auto over = [&](int moments) { return Window{noon, moments, false, false}; };
    const auto underWay = [&](int moments) { return Window{noon.addSecs(1800), moments, false, true}; };
    struct Case {
        const char* label;
        QList<Window> halfHours;
        QString text;
    };
    const QList<Case> cases{
        {"nothing kept", {}, u"No moments were kept on this day."_s},
        {"all in the half hour under way, enough",
         {underWay(69)},
         u"The 69 moments so far are in the half hour under way, which can be written up once it is over, at 12:30 PM."_s},
        {"one moment, under way",
         {underWay(1)},
         u"The 1 moment so far is in the half hour under way, and a block needs 8 in one half hour."_s},
        {"too few in every half hour that is over", {over(5), over(7)}, u"No half hour of this day that is over has the 8 moments a block needs."_s},
        {"too few over, enough under way",
         {underWay(12), over(3)},
         u"No half hour of this day that is over has the 8 moments a block needs. The half hour under way can be written up once it is "
         "over, at 12:30 PM."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(libraryEmptyText(c.halfHours, u"12:30 PM"_s), c.text);
    }
}

class LibraryModelTest : public test::DatabaseFixture {
protected:
    // Berlin is UTC+1 in March: at(0) is 13:00 there.
    static constexpr const char* kZone = "Europe/Berlin";

    void SetUp() override
    {
        DatabaseFixture::SetUp();
        m_calendar.timeZone = QTimeZone(kZone);
    }

    QDateTime local(int hour, int minute, int dayOffset = 0) const
    {
        return QDateTime(QDate(2025, 3, 10).addDays(dayOffset), QTime(hour, minute), m_calendar.timeZone);
    }

    // `count` screen captures ten seconds apart from `from`.
    void captures(const QDateTime& from, int count)
    {
        for (int i = 0; i < count; ++i)
            insert(captureAt(from.addSecs(10 * i), u"text"_s));
    }

    void store(const ActivityBlockRecord& record) { db().library().insertBlock(record); }
    std::optional<ActivityBlockRecord> storedBlock(const QDateTime& start)
    {
        for (const ActivityBlockRecord& record : db().library().activityBlocks(start, start.addSecs(1)))
            return record;
        return std::nullopt;
    }

    std::unique_ptr<LibraryModel> makeModel(std::function<void(std::function<void()>)> runner)
    {
        LibraryModel::Services services;
        services.database = [this]() -> std::shared_ptr<Database> {
            if (!m_storageOpen)
                return nullptr;
            return std::shared_ptr<Database>(&db(), [](Database*) {});
        };
        if (m_withWriter) {
            services.writeBlock = [this](const QDateTime& start) -> std::optional<ActivityBlockRecord> {
                m_written.append(start);
                ActivityBlockRecord record = block(start, u"Written "_s + QString::number(m_written.size()));
                store(record);
                return storedBlock(start);
            };
        }
        services.modelAvailable = [] { return true; };
        services.modelDisplayName = [] { return u"Local model"_s; };
        services.clock = &m_clock;
        services.calendar = m_calendar;
        services.locale = QLocale(QLocale::English, QLocale::UnitedStates);
        services.background = std::move(runner);
        return std::make_unique<LibraryModel>(std::move(services));
    }

    test::ScopedTimeZone m_zone{kZone};
    Calendar m_calendar;
    ManualClock m_clock{QDateTime(QDate(2025, 3, 10), QTime(17, 10), Qt::UTC)}; // 18:10 in Berlin
    bool m_storageOpen = true;
    bool m_withWriter = true;
    QList<QDateTime> m_written;
};

TEST_F(LibraryModelTest, LoadsTheDaysAndTheRowsOfToday)
{
    captures(local(13, 0), 10);
    store(block(local(13, 0), u"Planning"_s));
    captures(local(13, 30), 5);
    store(block(local(13, 30), u"Quiet"_s, 12));
    captures(local(14, 0), 9);
    captures(local(18, 0), 10); // the half hour in progress, without a block
    captures(local(23, 50, -2), 3); // late on a day with too few for a row
    captures(local(9, 0, -20), 30); // before the fourteen days

    test::HeldWork work;
    const std::unique_ptr<LibraryModel> model = makeModel(work.runner());
    QSignalSpy loaded(model.get(), &LibraryModel::loadedChanged);
    model->load();
    EXPECT_FALSE(model->loaded());
    work.run();

    ASSERT_TRUE(model->loaded());
    EXPECT_EQ(loaded.size(), 1);
    ASSERT_EQ(model->days().size(), 2);
    EXPECT_EQ(model->days()[0].day, local(0, 0));
    EXPECT_EQ(model->days()[1].day, local(0, 0, -2));
    EXPECT_EQ(model->dayList()[0].toMap()[u"text"_s].toString(), u"Today · 34"_s);
    EXPECT_EQ(model->dayList()[1].toMap()[u"text"_s].toString(), u"Sat, Mar 8 · 3"_s);
    EXPECT_EQ(model->day(), local(0, 0));
    EXPECT_EQ(model->dayIndex(), 0);

    EXPECT_EQ(startsOf(model->rows()), (QList<QDateTime>{local(14, 0), local(13, 30), local(13, 0)}));
    EXPECT_EQ(model->rows()[0].moments, 9);
    EXPECT_FALSE(model->rows()[0].block);
    EXPECT_EQ(model->rows()[1].moments, 12) << "the block's own count once the window is gone";
    EXPECT_EQ(model->rows()[2].block->title, u"Planning"_s);
    EXPECT_EQ(model->unwrittenCount(), 1);

    // What the page's list reads of a row.
    LibraryRowsModel& list = *model->rowsModel();
    ASSERT_EQ(list.rowCount(), 3);
    const QModelIndex row = list.index(2);
    EXPECT_EQ(list.data(row, LibraryRowsModel::TitleRole).toString(), u"Planning"_s);
    EXPECT_EQ(list.data(list.index(0), LibraryRowsModel::TitleRole).toString(), u"Not written up yet"_s);
    EXPECT_EQ(list.data(list.index(0), LibraryRowsModel::AllTextRole).toString(), u"All 9"_s);

    // The same data again notifies nothing.
    QSignalSpy rows(model.get(), &LibraryModel::rowsChanged);
    QSignalSpy days(model.get(), &LibraryModel::daysChanged);
    model->load();
    work.run();
    EXPECT_EQ(rows.size(), 0);
    EXPECT_EQ(days.size(), 0);
}

// The day's moments are all in the half hour under way (18:00 to 18:30):
// the page says so, and when it can be written up, not that there are too few.
TEST_F(LibraryModelTest, MomentsOfTheHalfHourUnderWayAreNamedAsSuch)
{
    captures(local(18, 0), 60);
    test::HeldWork work;
    const std::unique_ptr<LibraryModel> model = makeModel(work.runner());
    model->load();
    work.run();
    ASSERT_TRUE(model->loaded());
    EXPECT_EQ(model->rowCount(), 0);
    const QString end = QLocale(QLocale::English, QLocale::UnitedStates).toString(QTime(18, 30), QLocale::ShortFormat);
    EXPECT_EQ(model->property("emptyText").toString(),
              u"The 60 moments so far are in the half hour under way, which can be written up once it is over, at "_s + end + u"."_s);

    // Once it is over, it is a row.
    m_clock.setNow(m_clock.now().addSecs(1800));
    model->loadRows();
    work.run();
    EXPECT_EQ(startsOf(model->rows()), QList<QDateTime>{local(18, 0)});
}

TEST_F(LibraryModelTest, RowTimesAreLocalAndHalfAnHourApart)
{
    captures(local(13, 30), 8);
    test::HeldWork work;
    const std::unique_ptr<LibraryModel> model = makeModel(work.runner());
    model->load();
    work.run();
    ASSERT_EQ(model->rowCount(), 1);
    LibraryRowsModel& list = *model->rowsModel();
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(list.data(list.index(0), LibraryRowsModel::StartTextRole).toString(), english.toString(QTime(13, 30), QLocale::ShortFormat));
    EXPECT_EQ(list.data(list.index(0), LibraryRowsModel::EndTextRole).toString(), english.toString(QTime(14, 0), QLocale::ShortFormat));
}

TEST_F(LibraryModelTest, TheShownDayMovesOnlyWhenItHasNoCaptures)
{
    const struct Case {
        const char* name;
        QList<int> dayOffsets; // days with captures
        QDateTime expected;
    } cases[] = {
        {"today has captures", {0, -3}, local(0, 0)},
        {"only older days", {-3, -5}, local(0, 0, -3)},
        {"no captures at all", {}, local(0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db().write([](Connection& writer) { writer.execute("DELETE FROM capture"); });
        for (const int offset : c.dayOffsets)
            captures(local(10, 0, offset), 8);
        test::HeldWork work;
        const std::unique_ptr<LibraryModel> model = makeModel(work.runner());
        model->load();
        work.run();
        EXPECT_EQ(model->day(), c.expected);
        EXPECT_TRUE(model->loaded()) << "the rows of the day shown are loaded either way";
        EXPECT_EQ(model->rowCount(), c.dayOffsets.isEmpty() ? 0 : 1);
    }
}

TEST_F(LibraryModelTest, NoStorageLoadsNothing)
{
    m_storageOpen = false;
    test::HeldWork work;
    const std::unique_ptr<LibraryModel> model = makeModel(work.runner());
    model->load();
    model->loadRows();
    EXPECT_TRUE(work.empty());
    EXPECT_FALSE(model->loaded());
}

// Two quick day picks: whichever read ends last, the second day's rows stay.
TEST_F(LibraryModelTest, OnlyTheNewestDayPickLands)
{
    captures(local(10, 0), 8);
    captures(local(11, 0, -1), 8);
    captures(local(12, 0, -2), 8);
    for (const bool newestFirst : {false, true}) {
        SCOPED_TRACE(newestFirst ? "newest read ends first" : "oldest read ends first");
        Jobs jobs;
        const std::unique_ptr<LibraryModel> model = makeModel(jobs.runner());
        model->load();
        jobs.runAll();
        ASSERT_EQ(model->days().size(), 3);

        model->pickDay(1);
        model->pickDay(2);
        ASSERT_EQ(jobs.size(), 2u);
        jobs.runAt(newestFirst ? 1 : 0);
        jobs.runAt(0);
        EXPECT_EQ(model->day(), local(0, 0, -2));
        EXPECT_EQ(startsOf(model->rows()), QList<QDateTime>{local(12, 0, -2)});
    }
}

// A read started for a day that is no longer shown is dropped even when no
// newer read was started.
TEST_F(LibraryModelTest, RowsOfADayNoLongerShownAreDropped)
{
    captures(local(10, 0), 8);
    Jobs jobs;
    const std::unique_ptr<LibraryModel> model = makeModel(jobs.runner());
    model->loadRows();
    model->setDay(local(0, 0, -1));
    jobs.runAll();
    EXPECT_TRUE(model->rows().isEmpty());
    EXPECT_FALSE(model->loaded());
}

TEST_F(LibraryModelTest, AnOlderDaysReadIsDropped)
{
    captures(local(10, 0), 8);
    Jobs jobs;
    const std::unique_ptr<LibraryModel> model = makeModel(jobs.runner());
    model->load();
    captures(local(10, 0, -1), 8);
    model->load();
    jobs.runAt(1); // the newer read, then its rows
    jobs.runAll();
    EXPECT_EQ(model->days().size(), 2);
    jobs.runAll();
    EXPECT_EQ(model->days().size(), 2);
}

TEST_F(LibraryModelTest, AWriteUpFillsItsRowOnce)
{
    captures(local(13, 0), 8);
    captures(local(14, 0), 8);
    Jobs jobs;
    const std::unique_ptr<LibraryModel> model = makeModel(jobs.runner());
    model->load();
    jobs.runAll();
    ASSERT_EQ(model->rowCount(), 2);

    QSignalSpy writing(model.get(), &LibraryModel::writingChanged);
    model->write(local(13, 0));
    model->write(local(13, 0));
    EXPECT_EQ(jobs.size(), 1u) << "a start being written is not asked for again";
    EXPECT_TRUE(model->writing().contains(local(13, 0)));
    EXPECT_TRUE(model->rowsModel()->data(model->rowsModel()->index(1), LibraryRowsModel::WritingRole).toBool());
    EXPECT_EQ(writing.size(), 1);

    jobs.runAll();
    EXPECT_TRUE(model->writing().isEmpty());
    EXPECT_EQ(m_written, QList<QDateTime>{local(13, 0)});
    ASSERT_TRUE(model->rows()[1].block);
    EXPECT_EQ(model->rows()[1].block->title, u"Written 1"_s);
    EXPECT_FALSE(model->rows()[0].block);
    EXPECT_EQ(model->unwrittenCount(), 1);
}

TEST_F(LibraryModelTest, AWriteUpEndingAfterADayChangeLeavesTheNewDayAlone)
{
    captures(local(13, 0), 8);
    captures(local(13, 0, -1), 8);
    Jobs jobs;
    const std::unique_ptr<LibraryModel> model = makeModel(jobs.runner());
    model->load();
    jobs.runAll();
    model->write(local(13, 0));
    model->pickDay(1);
    jobs.runAt(1); // yesterday's rows land first
    const QList<LibraryRow> yesterday = model->rows();
    jobs.runAll();
    EXPECT_EQ(model->rows(), yesterday);
    EXPECT_FALSE(model->rows()[0].block);
    EXPECT_TRUE(storedBlock(local(13, 0))) << "the block is stored all the same";
}

// The whole day is written one half hour after another, newest first,
// without asking again for one its card started.
TEST_F(LibraryModelTest, WritingTheDayRunsOneAtATime)
{
    for (const int hour : {10, 11, 12, 13})
        captures(local(hour, 0), 8);
    store(block(local(11, 0), u"Done"_s));
    Jobs jobs;
    const std::unique_ptr<LibraryModel> model = makeModel(jobs.runner());
    model->load();
    jobs.runAll();
    ASSERT_EQ(model->unwrittenCount(), 3);

    model->write(local(12, 0));
    model->writeDay();
    EXPECT_EQ(model->writing().size(), 3);
    EXPECT_EQ(jobs.size(), 2u) << "the card's write-up and the first of the day";
    model->writeDay();
    EXPECT_EQ(jobs.size(), 2u) << "asking again adds nothing";

    jobs.runAt(1);
    EXPECT_EQ(m_written, QList<QDateTime>{local(13, 0)});
    EXPECT_EQ(jobs.size(), 2u) << "the next starts only when one has ended";
    jobs.runAll();
    EXPECT_EQ(m_written, (QList<QDateTime>{local(13, 0), local(12, 0), local(10, 0)}));
    EXPECT_TRUE(model->writing().isEmpty());
    EXPECT_EQ(model->unwrittenCount(), 0);

    model->writeDay();
    EXPECT_EQ(jobs.size(), 0u) << "nothing left to write";
}

TEST_F(LibraryModelTest, WithoutAWriterNothingIsWritten)
{
    m_withWriter = false;
    captures(local(13, 0), 8);
    Jobs jobs;
    const std::unique_ptr<LibraryModel> model = makeModel(jobs.runner());
    model->load();
    jobs.runAll();
    model->write(local(13, 0));
    model->writeDay();
    EXPECT_EQ(jobs.size(), 0u);
    EXPECT_TRUE(model->writing().isEmpty());
}

TEST_F(LibraryModelTest, FramesComeAsThumbnailAddresses)
{
    for (int i = 0; i < 8; ++i) {
        CaptureRecord record = captureAt(local(13, 0).addSecs(60 * i), u"text"_s, u"org.gnome.Terminal"_s);
        record.segmentID = 7;
        record.frameTime = i;
        insert(record);
    }
    Jobs jobs;
    const std::unique_ptr<LibraryModel> model = makeModel(jobs.runner());
    QSignalSpy frames(model.get(), &LibraryModel::framesLoaded);
    model->loadFrames(LibraryModel::keyOf(local(13, 0)));
    jobs.runAll();
    ASSERT_EQ(frames.size(), 1);
    EXPECT_EQ(frames[0][0].toDouble(), LibraryModel::keyOf(local(13, 0)));
    const QVariantList list = frames[0][1].toList();
    ASSERT_EQ(list.size(), 4);
    const QVariantMap first = list[0].toMap();
    EXPECT_EQ(first[u"source"_s].toUrl(), QUrl(u"image://frame/thumb/7/1"_s));
    EXPECT_EQ(first[u"capturedAt"_s].toDateTime(), local(13, 1));
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(first[u"help"_s].toString(), english.toString(QTime(13, 1), QLocale::ShortFormat) + u" · Terminal"_s);
}

} // namespace
} // namespace tavrik
