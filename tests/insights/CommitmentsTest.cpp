#include "insights/Commitments.h"

#include "database/Database.h"
#include "database/MeetingStore.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace tavrik;
using namespace Qt::Literals::StringLiterals;
using Kind = CommitmentRecord::Kind;

namespace {

const QTimeZone kIstanbul("Europe/Istanbul"); // +03:00 all year

QDateTime local(int month, int day, int hour, int minute = 0, const QTimeZone& zone = kIstanbul)
{
    return QDateTime(QDate(2025, month, day), QTime(hour, minute), zone);
}

// 2025-03-10 is a Monday.
const QDateTime kMondayTen = local(3, 10, 10);

struct ParseCase {
    QString line;
    QString text;
    std::optional<QString> owner;
    std::optional<QDateTime> due;
};

TEST(CommitmentsParseTest, ActionItemLines)
{
    const ParseCase cases[] = {
        {u"Ayşe Kaya — send the deck — tomorrow"_s, u"send the deck"_s, u"Ayşe Kaya"_s, local(3, 11, 18)},
        {u"- ☐ Send the deck"_s, u"Send the deck"_s, std::nullopt, std::nullopt},
        {u"[ ] Send the deck"_s, u"[ ] Send the deck"_s, std::nullopt, std::nullopt},
        {u"our side — will ship it tomorrow"_s, u"our side — will ship it tomorrow"_s, std::nullopt, local(3, 11, 18)},
        {u"Dr. Smith — review the contract"_s, u"review the contract"_s, u"Dr. Smith"_s, std::nullopt},
        {u"Done. — ship it"_s, u"Done. — ship it"_s, std::nullopt, std::nullopt},
        {u"Mr Smith and Jones — review"_s, u"Mr Smith and Jones — review"_s, std::nullopt, std::nullopt},
        {u"Ali — call the client friday"_s, u"call the client friday"_s, u"Ali"_s, local(3, 14, 18)},
        {u"Bob – fix login – next week"_s, u"fix login"_s, u"Bob"_s, local(3, 17, 18)},
        {u"Can — 2025-13-45 or tomorrow"_s, u"2025-13-45 or tomorrow"_s, u"Can"_s, local(3, 11, 18)},
        {u"  * finish today\n"_s, u"finish today"_s, std::nullopt, local(3, 10, 18)},
        {u"finish today."_s, u"finish today."_s, std::nullopt, std::nullopt},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        const Commitments::Parsed parsed = Commitments::parse(c.line, kMondayTen, kIstanbul);
        EXPECT_EQ(parsed.text, c.text);
        EXPECT_EQ(parsed.owner, c.owner);
        EXPECT_EQ(parsed.due, c.due);
    }
}

TEST(CommitmentsParseTest, DueWords)
{
    const std::pair<QString, std::optional<QDateTime>> cases[] = {
        {u"bugün bitsin"_s, local(3, 10, 18)},
        {u"by EOD please"_s, local(3, 10, 18)},
        {u"yarın"_s, local(3, 11, 18)},
        {u"yarin sabah"_s, local(3, 11, 18)},
        {u"gelecek hafta"_s, local(3, 17, 18)},
        {u"haftaya"_s, local(3, 17, 18)},
        {u"by cumartesi"_s, local(3, 15, 18)}, // Saturday, not Friday (cuma)
        {u"pazartesi"_s, local(3, 17, 18)}, // Monday, not Sunday (pazar); today's weekday: a week on
        {u"pazar"_s, local(3, 16, 18)},
        {u"salı"_s, local(3, 11, 18)},
        {u"friday or monday"_s, local(3, 17, 18)}, // equal lengths: table order, not text order
        {u"2025-03-10"_s, local(3, 10, 18)},
        {u"due 2025-04-02, not tomorrow"_s, local(4, 2, 18)},
        {u"someday"_s, std::nullopt},
        {u"mondays"_s, local(3, 17, 18)},
        {u"amonday"_s, std::nullopt},
    };
    for (const auto& [text, due] : cases) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(Commitments::dueDate(text, kMondayTen, kIstanbul), due);
    }
}

TEST(CommitmentsParseTest, WrittenDatesAreLocalInEveryZone)
{
    for (const char* zoneName : {"Asia/Kolkata", "America/New_York", "Pacific/Kiritimati"}) {
        SCOPED_TRACE(zoneName);
        const QTimeZone zone(zoneName);
        const auto due = Commitments::dueDate(u"2025-03-10"_s, QDateTime(QDate(2025, 3, 1), QTime(9, 0), zone), zone);
        ASSERT_TRUE(due);
        EXPECT_EQ(due->toTimeZone(zone).date(), QDate(2025, 3, 10));
        EXPECT_EQ(due->toTimeZone(zone).time(), QTime(18, 0));
    }
    // On the day the clocks go forward, 18 hours after midnight is 19:00.
    const QTimeZone newYork("America/New_York");
    EXPECT_EQ(Commitments::endOfDay(QDateTime(QDate(2025, 3, 9), QTime(12, 0), newYork), newYork),
              QDateTime(QDate(2025, 3, 9), QTime(19, 0), newYork));
}

class CommitmentsRecordTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        SecureBytes key(32);
        for (std::size_t i = 0; i < key.size(); ++i)
            key.data()[i] = std::uint8_t(i + 3);
        m_db = std::make_unique<Database>(m_dir.filePath(u"tavrik.sqlite"_s), key);
        // What the application wires at start-up, with a fixed zone.
        m_db->meetings().setCommitmentsRecorder([](Connection& writer, std::int64_t id, const QString& title, const QDateTime& madeAt,
                                                   const QStringList& decisions, const QStringList& promises, const QStringList& requests) {
            Commitments::record(writer, id, title, madeAt, decisions, promises, requests, kIstanbul);
        });
        m_meeting = m_db->meetings().insertMeeting(kMondayTen, u"en-US"_s);
    }

    std::vector<CommitmentRecord> rows()
    {
        return m_db->read([](Connection& reader) {
            Statement statement = reader.prepare("SELECT * FROM commitment ORDER BY id");
            std::vector<CommitmentRecord> out;
            while (statement.step())
                out.push_back(readRecord<CommitmentRecord>(statement));
            return out;
        });
    }

    QTemporaryDir m_dir;
    std::unique_ptr<Database> m_db;
    std::int64_t m_meeting = 0;
};

TEST_F(CommitmentsRecordTest, SummaryLinesBecomeRows)
{
    m_db->meetings().saveMeetingSummary(m_meeting, u"Planning"_s, u"summary"_s, u"- ship it\n• - ☐ Send the deck\n\n  \n-"_s,
                                        u"Ayşe Kaya — send the deck — tomorrow\n- ☐ Send the deck"_s, u"* [ ] more data"_s);
    const std::vector<CommitmentRecord> stored = rows();
    ASSERT_EQ(stored.size(), 6u);
    const std::tuple<Kind, QString, std::optional<QString>, std::optional<QDateTime>> expected[] = {
        {Kind::decision, u"ship it"_s, std::nullopt, std::nullopt},
        {Kind::decision, u"☐ Send the deck"_s, std::nullopt, std::nullopt}, // only action items lose the box
        {Kind::decision, u""_s, std::nullopt, std::nullopt}, // a lone bullet is not skipped
        {Kind::promise, u"send the deck"_s, u"Ayşe Kaya"_s, local(3, 11, 18)},
        {Kind::promise, u"Send the deck"_s, std::nullopt, std::nullopt},
        {Kind::request, u"[ ] more data"_s, std::nullopt, std::nullopt},
    };
    for (std::size_t i = 0; i < stored.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& [kind, text, owner, due] = expected[i];
        EXPECT_EQ(stored[i].kind, kind);
        EXPECT_EQ(stored[i].text, text);
        EXPECT_EQ(stored[i].owner, owner);
        EXPECT_EQ(stored[i].dueAt, due);
        EXPECT_EQ(stored[i].meetingID, m_meeting);
        EXPECT_EQ(stored[i].meetingTitle, u"Planning"_s);
        EXPECT_EQ(stored[i].madeAt, kMondayTen);
        EXPECT_FALSE(stored[i].isDone);
    }
}

TEST_F(CommitmentsRecordTest, SecondSummaryRefreshesKeepsDoneAndDropsOpen)
{
    m_db->meetings().saveMeetingSummary(m_meeting, u"First"_s, u"s"_s, u"ship it"_s, u"Ali — call the client\nBob — write docs"_s, u""_s);
    const std::vector<CommitmentRecord> before = rows();
    ASSERT_EQ(before.size(), 3u);
    m_db->write(
        [&](Connection& writer) { writer.execute("UPDATE commitment SET isDone = 1, doneAt = ? WHERE text = 'write docs'", kMondayTen); });

    // Same lines again under a new title: same rows, only the title changes.
    m_db->meetings().saveMeetingSummary(m_meeting, u"Renamed"_s, u"s"_s, u"ship it"_s, u"Ali — call the client\nBob — write docs"_s, u""_s);
    std::vector<CommitmentRecord> after = rows();
    ASSERT_EQ(after.size(), 3u);
    for (std::size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i].id, before[i].id);
        EXPECT_EQ(after[i].meetingTitle, u"Renamed"_s);
    }
    EXPECT_TRUE(after[2].isDone);

    // Both promise lines gone: the done one stays, the open one goes; two
    // equal new lines are two rows.
    m_db->meetings().saveMeetingSummary(m_meeting, u"Renamed"_s, u"s"_s, u"ship it"_s, u"new task\nnew task"_s, u""_s);
    after = rows();
    QStringList texts;
    for (const CommitmentRecord& row : after)
        texts.append(row.text);
    EXPECT_EQ(texts, (QStringList{u"ship it"_s, u"write docs"_s, u"new task"_s, u"new task"_s}));
}

TEST_F(CommitmentsRecordTest, FailureRollsBackTheWholeSummary)
{
    // Meeting 999 does not exist: its first commitment breaks the foreign key.
    EXPECT_THROW(m_db->meetings().saveMeetingSummary(999, u"T"_s, u"S"_s, u"a decision"_s, u""_s, u""_s), DatabaseError);
    EXPECT_TRUE(rows().empty());
    // Only empty lines: nothing to store, no error.
    EXPECT_NO_THROW(m_db->meetings().saveMeetingSummary(999, u"T"_s, u"S"_s, u""_s, u"\n"_s, u" "_s));
    EXPECT_TRUE(rows().empty());
}

} // namespace
