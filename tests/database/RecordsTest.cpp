#include "common/Json.h"
#include "database/AgentTriggerKind.h"
#include "database/Database.h"
#include "database/FrameRef.h"
#include "database/Records.h"

#include "DatabaseTestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <unordered_set>

using namespace tavrik;
using tavrik::testing::randomKey;
using tavrik::testing::utc;

namespace {

class RecordsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_db = std::make_unique<Database>(m_dir.filePath("tavrik.sqlite"), randomKey());
        // Parents for the rows that refer to them.
        m_db->write([](Connection& db) {
            db.executeScript("INSERT INTO meeting (id, startedAt) VALUES (7, '2024-03-01 10:00:00.000');"
                             "INSERT INTO workflow (id, name, prompt, schedule, createdAt) "
                             "VALUES (9, 'w', 'p', 'daily', '2024-03-01 10:00:00.000');");
        });
    }

    // Inserts, checks the id, reads the row back with SELECT * and compares.
    template <class R>
    void expectRoundTrip(R record, const char* label)
    {
        SCOPED_TRACE(label);
        const std::optional<std::int64_t> givenId = record.id;
        m_db->write([&](Connection& db) { insertRecord(db, record); });
        ASSERT_TRUE(record.id.has_value());
        if (givenId) {
            EXPECT_EQ(record.id, givenId);
        }
        const std::string sql = std::string("SELECT * FROM \"") + R::kTable + "\" WHERE id = ?";
        const R readBack = m_db->read([&](Connection& db) {
            Statement select = db.prepare(sql);
            select.bind(1, *record.id);
            EXPECT_TRUE(select.step());
            return readRecord<R>(select);
        });
        EXPECT_TRUE(readBack == record);
    }

    template <class R>
    void readFirst(const char* sql)
    {
        m_db->read([&](Connection& db) {
            Statement select = db.prepare(sql);
            EXPECT_TRUE(select.step());
            return readRecord<R>(select);
        });
    }

    QTemporaryDir m_dir;
    std::unique_ptr<Database> m_db;
};

TEST_F(RecordsTest, EveryRecordRoundTripsWithAllFieldsAndWithOptionalsAbsent)
{
    const QDateTime t1 = utc("2024-03-01 10:00:00.125");
    const QDateTime t2 = utc("2024-03-02 23:59:59.999");

    expectRoundTrip(CaptureRecord{std::nullopt, t1, "org.example.app", "Example", "Ünïcode title",
                                  QStringLiteral("https://example.org/x?y=1"), TextSource::accessibility,
                                  std::numeric_limits<std::int64_t>::min(), "text\nwith lines", 12, 3.25, 2},
                    "capture, all fields");
    expectRoundTrip(
        CaptureRecord{std::nullopt, t1, "b", "B", "", std::nullopt, TextSource::clipboard, 0, "", std::nullopt, std::nullopt, 0},
        "capture, optionals absent");

    expectRoundTrip(SegmentRecord{std::nullopt, t1, t2, "segments/1.mov", 2560, 1440, 300, 5'000'000'000, true, 1}, "segment, all fields");
    expectRoundTrip(SegmentRecord{std::nullopt, t1, std::nullopt, "segments/2.mov", 1, 1, 0, 0, false, 0}, "segment, optionals absent");

    expectRoundTrip(MeetingRecord{std::nullopt, t1, t2, "Weekly", "tr-TR", "Summary", "a\nb", "c", "meetings/1.m4a", 1234,
                                  R"({"others":"Ayşe"})", "notes", "standup"},
                    "meeting, all fields");
    expectRoundTrip(MeetingRecord{std::nullopt, t1, std::nullopt, "", "en-US", std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                  std::nullopt, std::nullopt, std::nullopt, std::nullopt},
                    "meeting, optionals absent");

    expectRoundTrip(TranscriptSegment{std::nullopt, 7, t1, t2, "you", "hello"}, "transcript");
    expectRoundTrip(TranscriptSegment{555, 7, t1, t1, "others", ""}, "transcript with a given id");
    expectRoundTrip(DigestRecord{std::nullopt, utc("2024-03-01 00:00:00.000"), "Headline", "Summary", "", t2}, "digest");
    expectRoundTrip(ProfileNote{std::nullopt, "Prefers short answers", t1, "chat"}, "profile note");

    expectRoundTrip(WorkflowRecord{std::nullopt, "Weekly review", "Review", WorkflowRecord::Schedule::weekly, 17, 6, false, t2, t1,
                                   "watched", "invoice", 48, true, false, "notion"},
                    "workflow, all fields");
    expectRoundTrip(WorkflowRecord{std::nullopt, "Hourly", "P", WorkflowRecord::Schedule::hourly, 0, 1, true, std::nullopt, t1, "schedule",
                                   std::nullopt, 0, false, true, std::nullopt},
                    "workflow, optionals absent");

    expectRoundTrip(
        WorkflowRun{std::nullopt, 9, t2, t1, t2, "output", "schedule", R"([{"name":"read","state":"done","detail":""}])", "done"},
        "workflow run");
    expectRoundTrip(AskHistoryRecord{std::nullopt, "What did I do?", "Things.", t1}, "ask history");
}

template <class R>
QStringList columnsOf()
{
    QStringList names;
    for (const std::string& name : recordColumns<R>())
        names << QString::fromStdString(name);
    return names;
}

TEST_F(RecordsTest, RecordFieldsFollowTheirTablesColumnOrder)
{
    const std::pair<const char*, QStringList> records[] = {
        {CaptureRecord::kTable, columnsOf<CaptureRecord>()},       {SegmentRecord::kTable, columnsOf<SegmentRecord>()},
        {MeetingRecord::kTable, columnsOf<MeetingRecord>()},       {TranscriptSegment::kTable, columnsOf<TranscriptSegment>()},
        {DigestRecord::kTable, columnsOf<DigestRecord>()},         {ProfileNote::kTable, columnsOf<ProfileNote>()},
        {WorkflowRecord::kTable, columnsOf<WorkflowRecord>()},     {WorkflowRun::kTable, columnsOf<WorkflowRun>()},
        {AskHistoryRecord::kTable, columnsOf<AskHistoryRecord>()},
    };
    for (const auto& [table, fields] : records) {
        SCOPED_TRACE(table);
        QStringList columns = m_db->read([&](Connection& db) {
            Statement info = db.prepare("SELECT name FROM pragma_table_info(?)");
            info.bind(1, std::string_view(table));
            QStringList names;
            while (info.step())
                names << info.get<QString>(0);
            return names;
        });
        if (QLatin1String(table) == QLatin1String("capture")) {
            columns.removeAll("pinned");
            columns.removeAll("note");
        }
        EXPECT_EQ(fields, columns);
    }
}

TEST_F(RecordsTest, CaptureWritesLeavePinAndNoteAlone)
{
    CaptureRecord capture{std::nullopt,
                          utc("2024-03-01 10:00:00.000"),
                          "a",
                          "A",
                          "",
                          std::nullopt,
                          TextSource::ocr,
                          1,
                          "before",
                          std::nullopt,
                          std::nullopt,
                          0};
    m_db->write([&](Connection& db) { insertRecord(db, capture); });
    const auto pinAndNote = [&] {
        return m_db->read([&](Connection& db) {
            Statement select = db.prepare("SELECT pinned, note FROM capture WHERE id = ?");
            select.bind(1, *capture.id);
            EXPECT_TRUE(select.step());
            return std::pair(select.get<bool>("pinned"), select.get<std::optional<QString>>("note"));
        });
    };
    EXPECT_EQ(pinAndNote(), std::pair(false, std::optional<QString>()));

    m_db->write([&](Connection& db) { db.execute("UPDATE capture SET pinned = 1, note = 'keep' WHERE id = ?", *capture.id); });
    capture.text = "after";
    EXPECT_TRUE(m_db->write([&](Connection& db) { return updateRecord(db, capture); }));
    EXPECT_EQ(pinAndNote(), std::pair(true, std::optional<QString>("keep")));

    CaptureRecord missing = capture;
    missing.id = 999;
    EXPECT_FALSE(m_db->write([&](Connection& db) { return updateRecord(db, missing); }));
}

TEST_F(RecordsTest, RowsThatDoNotFitTheirRecordFailTheRead)
{
    m_db->write([](Connection& db) {
        db.executeScript("INSERT INTO workflow (id, name, prompt, schedule, createdAt) "
                         "VALUES (10, 'w', 'p', 'monthly', '2024-03-01 10:00:00.000');"
                         "INSERT INTO capture (id, capturedAt, bundleID, appName, source, textHash, text) "
                         "VALUES (1, '2024-03-01 10:00:00.000', 'a', 'A', 'AX', 1, 't');"
                         "INSERT INTO capture (id, capturedAt, bundleID, appName, source, textHash, text) "
                         "VALUES (2, '2024-03-01 10:00:00', 'a', 'A', 'ax', 1, 't');");
    });
    // EXPECT_THROW cannot take a template argument list with a comma, hence the locals.
    const auto workflow = [this](const char* sql) { readFirst<WorkflowRecord>(sql); };
    const auto capture = [this](const char* sql) { readFirst<CaptureRecord>(sql); };
    const auto meeting = [this](const char* sql) { readFirst<MeetingRecord>(sql); };
    EXPECT_THROW(workflow("SELECT * FROM workflow WHERE id = 10"), DatabaseError);
    EXPECT_THROW(capture("SELECT * FROM capture WHERE id = 1"), DatabaseError);
    EXPECT_THROW(capture("SELECT id, capturedAt FROM capture WHERE id = 2"), DatabaseError);
    EXPECT_THROW(meeting("SELECT id, NULL AS startedAt, endedAt, title, language, summary, decisions, actionItems, "
                         "audioPath, audioBytes, speakerNames, userNotes, template FROM meeting WHERE id = 7"),
                 DatabaseError);
    // SQLite's own datetime() form has no fraction; it still reads as a date. Extra columns are ignored.
    EXPECT_NO_THROW(capture("SELECT *, 'ignored extra' AS extra FROM capture WHERE id = 2"));
}

TEST(MeetingRecordTest, SpeakerNameMapReadsOnlyAnObjectOfTexts)
{
    const std::pair<std::optional<QString>, QMap<QString, QString>> cases[] = {
        {std::nullopt, {}},
        {QStringLiteral("not json"), {}},
        {QStringLiteral(R"(["you","others"])"), {}},
        {QStringLiteral(R"({"you":"Me","others":2})"), {}},
        {QStringLiteral(R"({})"), {}},
        {QStringLiteral(R"({"you":"Me","others":"Ayşe Yılmaz"})"), {{"you", "Me"}, {"others", "Ayşe Yılmaz"}}},
    };
    for (const auto& [stored, expected] : cases) {
        SCOPED_TRACE(stored.value_or("NULL").toStdString());
        MeetingRecord meeting;
        meeting.speakerNames = stored;
        EXPECT_EQ(meeting.speakerNameMap(), expected);
    }
}

TEST(WorkflowRunTest, DecodedStepsAreAllOrNothing)
{
    const std::pair<QString, std::vector<AgentStep>> cases[] = {
        {"[]", {}},
        {"{", {}},
        {R"({"name":"a","state":"done","detail":""})", {}},
        {R"([{"name":"read","state":"done","detail":"12 moments"},{"name":"send","state":"failed","detail":"offline","x":1}])",
         {{"read", AgentStep::State::done, "12 moments"}, {"send", AgentStep::State::failed, "offline"}}},
        {R"([{"name":"read","state":"done","detail":""},{"name":"send","state":"failed"}])", {}},
        {R"([{"name":"read","state":"Done","detail":""}])", {}},
        {R"([{"name":"read","state":"skipped","detail":5}])", {}},
    };
    for (const auto& [steps, expected] : cases) {
        SCOPED_TRACE(steps.toStdString());
        WorkflowRun run;
        run.steps = steps;
        EXPECT_EQ(run.decodedSteps(), expected);
    }
    const AgentStep step{"name", AgentStep::State::skipped, "why"};
    EXPECT_EQ(AgentStep::fromJson(step.toJson()), step);
}

TEST(WorkflowRecordTest, IsDueFollowsScheduleInTheGivenTimeZone)
{
    const QTimeZone zone(3 * 3600); // a fixed UTC+3, so the local day differs from the UTC day
    const auto local = [&](int day, int hour, int minute, int second = 0) {
        return QDateTime(QDate(2024, 3, day), QTime(hour, minute, second), zone);
    };
    using S = WorkflowRecord::Schedule;
    const auto agent = [](S schedule, std::optional<QDateTime> lastRunAt, QString trigger = "schedule", bool enabled = true) {
        WorkflowRecord record;
        record.schedule = schedule;
        record.hour = 8;
        record.weekday = 2; // Monday; 2024-03-04 is a Monday
        record.enabled = enabled;
        record.lastRunAt = lastRunAt;
        record.trigger = trigger;
        return record;
    };
    struct Case {
        const char* name;
        WorkflowRecord record;
        QDateTime now;
        bool due;
    };
    const QDateTime now = local(4, 9, 0);
    const Case cases[] = {
        {"hourly, never ran", agent(S::hourly, std::nullopt), now, true},
        {"hourly, 3539 s ago", agent(S::hourly, now.addSecs(-3539)), now, false},
        {"hourly, 3540 s ago", agent(S::hourly, now.addSecs(-3540)), now, true},
        {"disabled", agent(S::hourly, std::nullopt, "schedule", false), now, false},
        {"meeting trigger", agent(S::hourly, std::nullopt, "meeting_ended"), now, false},
        {"empty trigger counts as schedule", agent(S::hourly, std::nullopt, ""), now, true},
        {"unknown trigger counts as schedule", agent(S::hourly, std::nullopt, "Schedule"), now, true},
        {"daily before its hour", agent(S::daily, local(3, 8, 5)), local(4, 7, 59), false},
        {"daily at its hour, ran the day before", agent(S::daily, local(3, 8, 5)), local(4, 8, 0), true},
        {"daily, already ran today", agent(S::daily, local(4, 8, 5)), local(4, 23, 0), false},
        // 02:00 local is still the previous day in UTC: days are local days.
        {"daily, ran early today", agent(S::daily, local(4, 2, 0)), local(4, 8, 0), false},
        {"weekly, exactly six days ago", agent(S::weekly, now.addSecs(-518400)), now, false},
        {"weekly, six days and a second ago", agent(S::weekly, now.addSecs(-518401)), now, true},
        {"weekly, other weekday", agent(S::weekly, std::nullopt), local(5, 9, 0), false},
        {"weekly, before its hour", agent(S::weekly, std::nullopt), local(4, 7, 59), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.record.isDue(c.now, zone), c.due);
    }
}

TEST(TextSourceTest, RawValuesAreExact)
{
    EXPECT_EQ(textSourceFromRaw(u"ax"), TextSource::accessibility);
    EXPECT_EQ(textSourceFromRaw(u"ocr"), TextSource::ocr);
    EXPECT_EQ(textSourceFromRaw(u"clipboard"), TextSource::clipboard);
    for (const char16_t* other : {u"", u"AX", u" ax", u"accessibility"})
        EXPECT_EQ(textSourceFromRaw(other), std::nullopt);
    EXPECT_EQ(agentTriggerKindFromRaw(u"app_opened"), AgentTriggerKind::appOpened);
    EXPECT_EQ(agentTriggerKindFromRaw(u"App_opened"), std::nullopt);
}

TEST(FrameRefTest, ZeroAndNegativeZeroAreOneKey)
{
    std::unordered_set<FrameRef> refs{{1, 0.0}, {1, -0.0}, {2, 0.0}, {1, 0.5}};
    EXPECT_EQ(refs.size(), std::size_t(3));
    EXPECT_EQ(qHash(FrameRef{1, 0.0}), qHash(FrameRef{1, -0.0}));
}

} // namespace
