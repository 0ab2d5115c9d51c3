#include "insights/Commitments.h"

#include "database/DatabaseFixture.h"
#include "database/MeetingStore.h"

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

struct ZoneCase {
    const char* zone;
    QDateTime reference; // in `zone`
    QString text;
    QDate dueDay;
    QTime dueTime; // local wall time
};

TEST(CommitmentsParseTest, DueMomentsFollowTheLocalDayAcrossClockChanges)
{
    const QTimeZone newYork("America/New_York"); // clocks forward 2025-03-09
    const QTimeZone berlin("Europe/Berlin"); // clocks back 2025-10-26
    const ZoneCase cases[] = {
        // 18 hours after local midnight: 19:00 on the short day, 17:00 on the long one.
        {"America/New_York", QDateTime(QDate(2025, 3, 8), QTime(10, 0), newYork), u"tomorrow"_s, QDate(2025, 3, 9), QTime(19, 0)},
        {"America/New_York", QDateTime(QDate(2025, 3, 8), QTime(10, 0), newYork), u"next week"_s, QDate(2025, 3, 15), QTime(18, 0)},
        {"America/New_York", QDateTime(QDate(2025, 3, 8), QTime(10, 0), newYork), u"monday"_s, QDate(2025, 3, 10), QTime(18, 0)},
        // Late evening: already the next day in UTC, still the 9th here.
        {"America/New_York", QDateTime(QDate(2025, 3, 9), QTime(23, 30), newYork), u"today"_s, QDate(2025, 3, 9), QTime(19, 0)},
        {"Europe/Berlin", QDateTime(QDate(2025, 10, 25), QTime(9, 0), berlin), u"yarın"_s, QDate(2025, 10, 26), QTime(17, 0)},
        {"Europe/Berlin", QDateTime(QDate(2025, 10, 25), QTime(9, 0), berlin), u"haftaya"_s, QDate(2025, 11, 1), QTime(18, 0)},
        {"Europe/Berlin", QDateTime(QDate(2025, 10, 25), QTime(9, 0), berlin), u"pazar"_s, QDate(2025, 10, 26), QTime(17, 0)},
        // A written date is that calendar day here, wherever here is.
        {"Asia/Kolkata", QDateTime(QDate(2025, 3, 1), QTime(9, 0), QTimeZone("Asia/Kolkata")), u"2025-03-10"_s, QDate(2025, 3, 10),
         QTime(18, 0)},
        {"Pacific/Kiritimati", QDateTime(QDate(2025, 3, 1), QTime(9, 0), QTimeZone("Pacific/Kiritimati")), u"2025-03-10"_s,
         QDate(2025, 3, 10), QTime(18, 0)},
    };
    for (const ZoneCase& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.text.toStdString());
        const QTimeZone zone(c.zone);
        const auto due = Commitments::dueDate(c.text, c.reference, zone);
        ASSERT_TRUE(due);
        EXPECT_EQ(due->toTimeZone(zone).date(), c.dueDay);
        EXPECT_EQ(due->toTimeZone(zone).time(), c.dueTime);
    }
}

TEST(CommitmentsParseTest, GroupKeysAndKinds)
{
    const std::pair<QString, QString> keys[] = {
        {u"Please, could you send the invoice?"_s, u"send invoice"_s},
        {u"send invoice"_s, u"send invoice"_s},
        {u"SEND—the invoice!!"_s, u"send invoice"_s},
        {u"Faturayı 2 gün içinde gönderin"_s, u"faturayı 2 gün içinde gönderin"_s},
        {u"Would you like to?"_s, u""_s},
    };
    for (const auto& [text, key] : keys) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(Commitments::groupKey(text), key);
    }
    EXPECT_EQ(commitmentKindFromRaw(u"promise"), Kind::promise);
    EXPECT_EQ(commitmentKindFromRaw(u"Promise"), std::nullopt);
}

class CommitmentsRecordTest : public test::DatabaseFixture {
protected:
    void SetUp() override
    {
        DatabaseFixture::SetUp();
        // What the application wires at start-up, with a fixed zone.
        db().meetings().setCommitmentsRecorder([](Connection& writer, std::int64_t id, const QString& title, const QDateTime& madeAt,
                                                  const QStringList& decisions, const QStringList& promises, const QStringList& requests) {
            Commitments::record(writer, id, title, madeAt, decisions, promises, requests, kIstanbul);
        });
        m_meeting = db().meetings().insertMeeting(kMondayTen, u"en-US"_s);
    }

    std::vector<CommitmentRecord> rows()
    {
        return db().read([](Connection& reader) { return CommitmentRecord::query(reader, std::nullopt, false, QString(), 1000); });
    }

    static QStringList texts(const std::vector<CommitmentRecord>& records)
    {
        QStringList out;
        for (const CommitmentRecord& record : records)
            out.append(record.text);
        return out;
    }

    std::int64_t m_meeting = 0;
};

TEST_F(CommitmentsRecordTest, SummaryLinesBecomeRows)
{
    db().meetings().saveMeetingSummary(m_meeting, u"Planning"_s, u"summary"_s, u"- ship it\n• - ☐ Send the deck\n\n  \n-"_s,
                                       u"Ayşe Kaya — send the deck — tomorrow\n- ☐ Send the deck"_s, u"* [ ] more data"_s);
    const std::vector<CommitmentRecord> stored = rows();
    ASSERT_EQ(stored.size(), 5u);
    const std::tuple<Kind, QString, std::optional<QString>, std::optional<QDateTime>> expected[] = {
        {Kind::decision, u"ship it"_s, std::nullopt, std::nullopt},
        {Kind::decision, u"☐ Send the deck"_s, std::nullopt, std::nullopt}, // only action items lose the box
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
    db().meetings().saveMeetingSummary(m_meeting, u"First"_s, u"s"_s, u"ship it"_s, u"Ali — call the client\nBob — write docs"_s, u""_s);
    const std::vector<CommitmentRecord> before = rows();
    ASSERT_EQ(before.size(), 3u);
    db().write([&](Connection& writer) { CommitmentRecord::markDone(writer, true, *before[2].id); });

    // Same lines again under a new title: same rows, only the title changes.
    db().meetings().saveMeetingSummary(m_meeting, u"Renamed"_s, u"s"_s, u"ship it"_s, u"Ali — call the client\nBob — write docs"_s, u""_s);
    std::vector<CommitmentRecord> after = rows();
    ASSERT_EQ(after.size(), 3u);
    for (std::size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i].id, before[i].id);
        EXPECT_EQ(after[i].meetingTitle, u"Renamed"_s);
    }
    EXPECT_TRUE(after[2].isDone);

    // Both promise lines gone: the done one stays, the open one goes; two
    // equal new lines are two rows.
    db().meetings().saveMeetingSummary(m_meeting, u"Renamed"_s, u"s"_s, u"ship it"_s, u"new task\nnew task"_s, u""_s);
    EXPECT_EQ(texts(rows()), (QStringList{u"ship it"_s, u"write docs"_s, u"new task"_s, u"new task"_s}));
}

TEST_F(CommitmentsRecordTest, FailureRollsBackTheWholeSummary)
{
    // Meeting 999 does not exist: its first commitment breaks the foreign key.
    EXPECT_THROW(db().meetings().saveMeetingSummary(999, u"T"_s, u"S"_s, u"a decision"_s, u""_s, u""_s), DatabaseError);
    EXPECT_TRUE(rows().empty());
    // Only empty lines: nothing to store, no error.
    EXPECT_NO_THROW(db().meetings().saveMeetingSummary(999, u"T"_s, u"S"_s, u""_s, u"\n"_s, u" "_s));
    EXPECT_TRUE(rows().empty());
}

struct BulletCase {
    QString line;
    std::optional<QString> decision; // the stored text; none when skipped
    std::optional<QString> promise;
};

TEST_F(CommitmentsRecordTest, LinesOfOnlyBulletsAreSkipped)
{
    const BulletCase cases[] = {
        {u"-"_s, std::nullopt, std::nullopt},
        {u" • "_s, std::nullopt, std::nullopt},
        {u"*\t"_s, std::nullopt, std::nullopt},
        {u"1."_s, std::nullopt, std::nullopt},
        {u" - 12)"_s, std::nullopt, std::nullopt},
        {u"1. 2."_s, std::nullopt, std::nullopt},
        // The check box is a bullet only for action items.
        {u"- ☐"_s, u"☐"_s, std::nullopt},
        {u"7"_s, u"7"_s, u"7"_s},
        {u"2.5"_s, u"2.5"_s, u"2.5"_s},
        {u"1. ship it"_s, u"1. ship it"_s, u"1. ship it"_s},
        {u"- *ship* -"_s, u"ship"_s, u"ship"_s},
    };
    for (const BulletCase& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        db().write([&](Connection& writer) {
            writer.execute("DELETE FROM commitment");
            Commitments::record(writer, m_meeting, u"T"_s, kMondayTen, {c.line}, {c.line}, {c.line}, kIstanbul);
        });
        QStringList expected;
        for (const auto& text : {c.decision, c.promise, c.decision}) {
            if (text)
                expected.append(*text);
        }
        EXPECT_EQ(texts(rows()), expected);
    }
}

// Two meetings a week apart, with search words that LIKE would read as
// wildcards if they were not escaped.
class CommitmentsQueryTest : public CommitmentsRecordTest {
protected:
    void SetUp() override
    {
        CommitmentsRecordTest::SetUp();
        const std::int64_t older = db().meetings().insertMeeting(local(3, 3, 10), u"en-US"_s);
        db().meetings().saveMeetingSummary(older, u"Weekly sync"_s, u"s"_s, u"keep 50% off"_s, u"Ayşe — ship a_b test"_s,
                                           u"x\\_y export"_s);
        db().meetings().saveMeetingSummary(m_meeting, u"Budget review"_s, u"s"_s, u"offer 500 off"_s, u"fix axb test\nAli — draft budget"_s,
                                           u"x\\ay export"_s);
        m_done = *rows().at(2).id; // "draft budget"
        db().write([&](Connection& writer) { CommitmentRecord::markDone(writer, true, m_done, m_clock); });
    }

    QStringList query(std::optional<Kind> kind, bool openOnly, const QString& words, int limit = 100)
    {
        return texts(db().read([&](Connection& reader) { return CommitmentRecord::query(reader, kind, openOnly, words, limit); }));
    }

    ManualClock m_clock{QDateTime(QDate(2025, 3, 12), QTime(8, 0), Qt::UTC)};
    std::int64_t m_done = 0;
};

struct QueryCase {
    std::optional<Kind> kind;
    bool openOnly;
    QString words;
    int limit;
    QStringList texts;
};

TEST_F(CommitmentsQueryTest, FiltersAndSearchWords)
{
    const QStringList newer = {u"offer 500 off"_s, u"fix axb test"_s, u"draft budget"_s, u"x\\ay export"_s};
    const QStringList older = {u"keep 50% off"_s, u"ship a_b test"_s, u"x\\_y export"_s};
    const QueryCase cases[] = {
        {std::nullopt, false, u""_s, 100, newer + older},
        {std::nullopt, false, u"50%"_s, 100, {u"keep 50% off"_s}},
        {std::nullopt, false, u"a_b"_s, 100, {u"ship a_b test"_s}},
        {std::nullopt, false, u"x\\_y"_s, 100, {u"x\\_y export"_s}},
        // Title and owner count; ASCII letters in any case.
        {std::nullopt, false, u"BUDGET"_s, 100, newer},
        {std::nullopt, false, u"ayşe"_s, 100, {u"ship a_b test"_s}},
        {std::nullopt, false, u"test  budget"_s, 100, {u"fix axb test"_s}},
        // One-letter words add no condition; a seventh word is not looked at.
        {std::nullopt, false, u"a b x"_s, 2, newer.mid(0, 2)},
        {std::nullopt, false, u"off off of off off off zzz"_s, 100, {u"offer 500 off"_s, u"keep 50% off"_s}},
        {Kind::promise, true, u""_s, 100, {u"fix axb test"_s, u"ship a_b test"_s}},
        {Kind::promise, false, u""_s, 100, {u"fix axb test"_s, u"draft budget"_s, u"ship a_b test"_s}},
        {Kind::request, false, u"export"_s, 100, {u"x\\ay export"_s, u"x\\_y export"_s}},
    };
    for (const QueryCase& c : cases) {
        SCOPED_TRACE(c.words.toStdString());
        EXPECT_EQ(query(c.kind, c.openOnly, c.words, c.limit), c.texts);
    }
}

TEST_F(CommitmentsQueryTest, MarkDoneRoundTrip)
{
    const auto find = [&](std::int64_t id) {
        for (const CommitmentRecord& record : rows()) {
            if (record.id == id)
                return record;
        }
        ADD_FAILURE() << "no row " << id;
        return CommitmentRecord();
    };
    EXPECT_TRUE(find(m_done).isDone);
    EXPECT_EQ(find(m_done).doneAt, m_clock.now());

    db().write([&](Connection& writer) { CommitmentRecord::markDone(writer, false, m_done, m_clock); });
    EXPECT_FALSE(find(m_done).isDone);
    EXPECT_EQ(find(m_done).doneAt, std::nullopt);
    EXPECT_EQ(query(Kind::promise, true, u"budget"_s), (QStringList{u"fix axb test"_s, u"draft budget"_s}));

    // An id with no row changes nothing.
    const std::vector<CommitmentRecord> before = rows();
    db().write([&](Connection& writer) { CommitmentRecord::markDone(writer, true, 9999, m_clock); });
    EXPECT_EQ(rows(), before);
}

TEST_F(CommitmentsRecordTest, BackfillFillsOnlyAnEmptyTable)
{
    const auto summarise = [&](std::int64_t id, const std::optional<QString>& summary, const QString& decisions,
                               const std::optional<QString>& actionItems) {
        db().write([&](Connection& writer) {
            writer.execute("UPDATE meeting SET title = 'Old', summary = ?, decisions = ?, actionItems = ? WHERE id = ?", summary, decisions,
                           actionItems, id);
        });
    };
    summarise(m_meeting, u"s"_s, u"ship it\n-"_s, u"Ali — call the client — tomorrow"_s);
    const std::int64_t unsummarised = db().meetings().insertMeeting(local(3, 11, 9), u"en-US"_s);
    summarise(unsummarised, std::nullopt, u"never read"_s, std::nullopt);

    db().write([](Connection& writer) { Commitments::backfill(writer, kIstanbul); });
    const std::vector<CommitmentRecord> stored = rows();
    ASSERT_EQ(texts(stored), (QStringList{u"ship it"_s, u"call the client"_s}));
    EXPECT_EQ(stored[1].owner, u"Ali"_s);
    EXPECT_EQ(stored[1].dueAt, local(3, 11, 18));
    EXPECT_EQ(stored[1].meetingTitle, u"Old"_s);
    EXPECT_EQ(stored[1].madeAt, kMondayTen);

    // Rows exist now: a second start-up adds nothing, even for a new summary.
    summarise(unsummarised, u"s"_s, u"late decision"_s, std::nullopt);
    db().write([](Connection& writer) { Commitments::backfill(writer, kIstanbul); });
    EXPECT_EQ(rows(), stored);
}

} // namespace
