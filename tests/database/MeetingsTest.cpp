#include "DatabaseFixture.h"
#include "EventCapture.h"
#include "database/MeetingStore.h"

#include "common/Clock.h"
#include "common/DateForm.h"

#include <sqlite3.h>

using namespace tavrik;
using namespace Qt::Literals::StringLiterals;
using Kind = EventBus::Kind;

namespace {

// What the summary write handed to the commitments recorder.
struct RecorderCall {
    std::int64_t meetingID = 0;
    QString title;
    QDateTime madeAt;
    QStringList decisions;
    QStringList promises;
    QStringList requests;
};

class MeetingsTest : public test::DatabaseFixture {
protected:
    void SetUp() override
    {
        DatabaseFixture::SetUp();
        db().meetings().setCommitmentsRecorder([this](Connection& writer, std::int64_t id, const QString& title, const QDateTime& madeAt,
                                                      const QStringList& decisions, const QStringList& promises,
                                                      const QStringList& requests) {
            m_calls.push_back({id, title, madeAt, decisions, promises, requests});
            if (m_recorderInsertsCommitment) {
                writer.execute("INSERT INTO commitment (kind, text, meetingID, madeAt) VALUES ('decision', 'x', ?, ?)", id, madeAt);
            }
        });
    }

    TranscriptSegment line(std::int64_t meetingID, const QDateTime& when, const QString& text, const QString& speaker = u"Me"_s)
    {
        TranscriptSegment segment;
        segment.meetingID = meetingID;
        segment.at = when;
        segment.endAt = when.addSecs(4);
        segment.speaker = speaker;
        segment.text = text;
        return segment;
    }

    std::vector<RecorderCall> m_calls;
    bool m_recorderInsertsCommitment = false;
};

TEST_F(MeetingsTest, StartAndEndAreAnnouncedAfterTheRowIsCommitted)
{
    test::EventCapture events({Kind::meeting});
    std::vector<std::optional<MeetingRecord>> seenBySubscriber;
    events.onFrame = [&](const test::EventCapture::Event& event) {
        // Another connection: finds the row only when the write has committed.
        seenBySubscriber.push_back(db().meetings().meeting(event.payload.at("id").get<std::int64_t>()));
    };

    const QDateTime start = at(0).addMSecs(750);
    const std::int64_t id = db().meetings().insertMeeting(start, u"tr-TR"_s, u"standup"_s);
    const std::optional<MeetingRecord> stored = db().meetings().meeting(id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->title, QString());
    EXPECT_FALSE(stored->endedAt);
    EXPECT_EQ(stored->language, u"tr-TR"_s);
    EXPECT_EQ(stored->template_, u"standup"_s);

    db().meetings().endMeeting(id, at(30));
    db().meetings().endMeeting(id + 100, at(31)); // no row: nothing changes, still announced

    ASSERT_EQ(events.frames().size(), 3u);
    EXPECT_EQ(events.frames()[0],
              QByteArray("event: meeting\ndata: {\"at\":\"2025-03-10T12:00:00Z\",\"event\":\"started\",\"id\":") + QByteArray::number(id)
                  + "}\n\n");
    EXPECT_EQ(events.events()[1].payload.at("event"), "ended");
    EXPECT_EQ(events.events()[1].payload.at("at"), "2025-03-10T12:30:00Z");
    EXPECT_EQ(events.events()[2].payload.at("id"), id + 100);
    ASSERT_EQ(seenBySubscriber.size(), 3u);
    EXPECT_TRUE(seenBySubscriber[0]);
    ASSERT_TRUE(seenBySubscriber[1]);
    EXPECT_EQ(seenBySubscriber[1]->endedAt, at(30));
    EXPECT_EQ(db().meetings().meeting(id)->endedAt, at(30));
}

TEST_F(MeetingsTest, SubscriberMayWriteWhileHandlingTheEvent)
{
    // Delivered after the writer is released: a subscriber that writes in turn
    // neither deadlocks nor trips the nested-write guard.
    test::EventCapture events({Kind::meeting});
    events.onFrame = [&](const test::EventCapture::Event& event) {
        if (event.payload.at("event") == "started")
            db().meetings().renameMeeting(event.payload.at("id").get<std::int64_t>(), u"Renamed by subscriber"_s);
    };
    const std::int64_t id = db().meetings().insertMeeting(at(0), u"en-US"_s);
    EXPECT_EQ(db().meetings().meeting(id)->title, u"Renamed by subscriber"_s);
}

TEST_F(MeetingsTest, FailedWriteAnnouncesNothing)
{
    test::EventCapture events({Kind::meeting, Kind::transcript});
    db().write([](Connection& writer) {
        writer.executeScript("CREATE TRIGGER refuse_meetings BEFORE INSERT ON meeting "
                             "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    });
    EXPECT_THROW(db().meetings().insertMeeting(at(0), u"en-US"_s), DatabaseError);
    // A line of a meeting that does not exist breaks its foreign key.
    EXPECT_THROW(db().meetings().insertTranscriptSegment(line(424242, at(1), u"hello"_s)), DatabaseError);
    EXPECT_TRUE(events.frames().empty());
}

TEST_F(MeetingsTest, TranscriptEventOnlyWithAListenerAndWithFiveKeys)
{
    const std::int64_t meetingID = db().meetings().insertMeeting(at(0), u"en-US"_s);
    db().meetings().insertTranscriptSegment(line(meetingID, at(1), u"nobody hears this"_s));
    EXPECT_EQ(db().meetings().transcript(meetingID).size(), 1);

    test::EventCapture events({Kind::transcript});
    std::optional<std::size_t> linesSeen;
    events.onFrame = [&](const test::EventCapture::Event&) { linesSeen = db().meetings().transcript(meetingID).size(); };
    db().meetings().insertTranscriptSegment(line(meetingID, at(2), u"see https://x.y/z"_s, u"Speaker 2"_s));

    ASSERT_EQ(events.events().size(), 1u);
    const nlohmann::json& payload = events.events()[0].payload;
    EXPECT_EQ(payload.size(), 5u);
    EXPECT_EQ(payload.at("id"), db().meetings().transcript(meetingID).back().id.value());
    EXPECT_EQ(payload.at("meetingID"), meetingID);
    EXPECT_EQ(payload.at("at"), "2025-03-10T12:02:00Z");
    EXPECT_EQ(payload.at("speaker"), "Speaker 2");
    EXPECT_EQ(payload.at("text"), "see https://x.y/z");
    EXPECT_TRUE(events.frames()[0].contains("https:\\/\\/x.y\\/z"));
    EXPECT_EQ(linesSeen, 2u);
}

// A chunk's lines written together must leave the store and the event stream
// as writing them one by one did.
TEST_F(MeetingsTest, ChunkOfLinesStoresAndAnnouncesWhatSingleLinesDid)
{
    const std::vector<QList<TranscriptSegment>> chunks = {
        {line(1, at(1), u"one line"_s)},
        {},
        {line(1, at(2), u"first"_s), line(1, at(2).addSecs(3), u"second"_s, u"others-1"_s), line(1, at(2).addSecs(6), u"third"_s)},
        // Out of time order and sharing a start: the transcript orders them, ids keep the writing order.
        {line(1, at(4), u"later"_s), line(1, at(3), u"earlier"_s), line(1, at(3), u"same start"_s, u"others-2"_s)},
        {line(1, at(5), u"see https://x.y/z — çağ 🙂"_s)},
    };

    SecureBytes key(32);
    Database lineByLine(folder() + u"/one-by-one.sqlite"_s, key);
    ASSERT_EQ(lineByLine.meetings().insertMeeting(at(0), u"en-US"_s), 1);
    ASSERT_EQ(db().meetings().insertMeeting(at(0), u"en-US"_s), 1);

    std::vector<nlohmann::json> expectedEvents;
    {
        test::EventCapture events({Kind::transcript});
        for (const QList<TranscriptSegment>& chunk : chunks) {
            for (const TranscriptSegment& segment : chunk)
                lineByLine.meetings().insertTranscriptSegment(segment);
        }
        for (const auto& event : events.events())
            expectedEvents.push_back(event.payload);
    }
    test::EventCapture events({Kind::transcript});
    for (const QList<TranscriptSegment>& chunk : chunks)
        db().meetings().insertTranscriptSegments(chunk);

    const QList<TranscriptSegment> expected = lineByLine.meetings().transcript(1);
    const QList<TranscriptSegment> stored = db().meetings().transcript(1);
    ASSERT_EQ(stored.size(), 8);
    ASSERT_EQ(stored.size(), expected.size());
    for (qsizetype i = 0; i < stored.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(stored[i].id, expected[i].id);
        EXPECT_EQ(stored[i].at, expected[i].at);
        EXPECT_EQ(stored[i].endAt, expected[i].endAt);
        EXPECT_EQ(stored[i].speaker, expected[i].speaker);
        EXPECT_EQ(stored[i].text, expected[i].text);
    }
    ASSERT_EQ(events.events().size(), expectedEvents.size());
    for (std::size_t i = 0; i < expectedEvents.size(); ++i)
        EXPECT_EQ(events.events()[i].payload, expectedEvents[i]);
}

TEST_F(MeetingsTest, ChunkThatFailsPartWayLeavesNoneOfItsLines)
{
    const std::int64_t id = db().meetings().insertMeeting(at(0), u"en-US"_s);
    db().meetings().insertTranscriptSegments({line(id, at(1), u"before"_s)});
    db().write([](Connection& writer) {
        writer.executeScript("CREATE TRIGGER refuse_line BEFORE INSERT ON transcript WHEN NEW.text = 'refused' "
                             "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    });

    {
        test::EventCapture events({Kind::transcript});
        EXPECT_THROW(db().meetings().insertTranscriptSegments(
                         {line(id, at(2), u"stored first"_s), line(id, at(3), u"refused"_s), line(id, at(4), u"never reached"_s)}),
                     DatabaseError);
        EXPECT_TRUE(events.events().empty());
    }
    ASSERT_EQ(db().meetings().transcript(id).size(), 1);
    EXPECT_EQ(*scalar("SELECT count(*) FROM transcript_ft WHERE transcript_ft MATCH 'stored'"), 0);

    // The next chunk is stored as usual.
    db().meetings().insertTranscriptSegments({line(id, at(5), u"after"_s)});
    EXPECT_EQ(db().meetings().transcript(id).back().text, u"after"_s);
}

TEST_F(MeetingsTest, SummaryIsStoredAndItsLinesGoToTheRecorderInOneTransaction)
{
    const std::int64_t id = db().meetings().insertMeeting(at(0), u"en-US"_s);
    db().meetings().saveMeetingSummary(id, u"Planning"_s, u"We planned."_s, u"- ship it\n- hire"_s, u""_s, u""_s);

    const MeetingRecord stored = *db().meetings().meeting(id);
    EXPECT_EQ(stored.title, u"Planning"_s);
    EXPECT_EQ(stored.summary, u"We planned."_s);
    EXPECT_EQ(stored.decisions, u"- ship it\n- hire"_s);
    EXPECT_EQ(stored.actionItems, u""_s); // empty text, not NULL
    ASSERT_EQ(m_calls.size(), 1u);
    EXPECT_EQ(m_calls[0].meetingID, id);
    EXPECT_EQ(m_calls[0].title, u"Planning"_s);
    EXPECT_EQ(m_calls[0].madeAt, at(0));
    EXPECT_EQ(m_calls[0].decisions, (QStringList{u"- ship it"_s, u"- hire"_s}));
    EXPECT_EQ(m_calls[0].promises, QStringList{QString()});
    EXPECT_EQ(m_calls[0].requests, QStringList{QString()});
}

TEST_F(MeetingsTest, SummaryOfAMissingMeetingUsesNowAndRollsBackOnTheForeignKey)
{
    ManualClock clock(at(600));
    db().meetings().saveMeetingSummary(999, u"T"_s, u"S"_s, u""_s, u""_s, u""_s, clock);
    ASSERT_EQ(m_calls.size(), 1u);
    EXPECT_EQ(m_calls[0].madeAt, at(600));

    // A recorder that stores a commitment for the missing meeting fails, and
    // nothing of the write remains.
    const std::int64_t real = db().meetings().insertMeeting(at(0), u"en-US"_s);
    m_recorderInsertsCommitment = true;
    EXPECT_THROW(db().meetings().saveMeetingSummary(999, u"T"_s, u"S"_s, u"d"_s, u""_s, u""_s, clock), DatabaseError);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM commitment"), 0);
    EXPECT_EQ(db().meetings().meeting(real)->summary, std::nullopt);
}

TEST_F(MeetingsTest, RecorderFailureRollsTheSummaryBack)
{
    const std::int64_t id = db().meetings().insertMeeting(at(0), u"en-US"_s);
    db().meetings().setCommitmentsRecorder([](Connection&, std::int64_t, const QString&, const QDateTime&, const QStringList&,
                                              const QStringList&,
                                              const QStringList&) { throw DatabaseError(SQLITE_CONSTRAINT, SQLITE_CONSTRAINT, u"no"_s); });
    EXPECT_THROW(db().meetings().saveMeetingSummary(id, u"T"_s, u"S"_s, u"d"_s, u""_s, u""_s), DatabaseError);
    EXPECT_EQ(db().meetings().meeting(id)->title, QString());
    EXPECT_EQ(db().meetings().meeting(id)->summary, std::nullopt);

    db().meetings().setCommitmentsRecorder(nullptr);
    EXPECT_THROW(db().meetings().saveMeetingSummary(id, u"T"_s, u"S"_s, u""_s, u""_s, u""_s), DatabaseError);
    EXPECT_EQ(db().meetings().meeting(id)->summary, std::nullopt);
}

TEST_F(MeetingsTest, RenameSpeakerTrimsSpacesAndRemovesBlankNames)
{
    const std::int64_t id = db().meetings().insertMeeting(at(0), u"en-US"_s);
    struct Case {
        const char* label;
        QString name;
        QMap<QString, QString> expected;
    };
    const Case cases[] = {
        {"spaces around", u"  Ayşe Kaya "_s, {{u"Speaker 1"_s, u"Ayşe Kaya"_s}}},
        {"second label", u"\tBob"_s, {{u"Speaker 1"_s, u"Ayşe Kaya"_s}, {u"Speaker 2"_s, u"Bob"_s}}},
        {"blank removes", u"   "_s, {{u"Speaker 2"_s, u"Bob"_s}}},
        {"last one removed", u""_s, {}},
    };
    const QString labels[] = {u"Speaker 1"_s, u"Speaker 2"_s, u"Speaker 1"_s, u"Speaker 2"_s};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(cases[i].label);
        db().meetings().renameSpeaker(id, labels[i], cases[i].name);
        const MeetingRecord stored = *db().meetings().meeting(id);
        EXPECT_EQ(stored.speakerNameMap(), cases[i].expected);
        ASSERT_TRUE(stored.speakerNames);
        EXPECT_TRUE(stored.speakerNames->startsWith(u'{'));
    }
    EXPECT_EQ(db().meetings().meeting(id)->speakerNames, u"{}"_s);
    db().meetings().renameSpeaker(id + 5, u"Speaker 1"_s, u"Nobody"_s); // no row: no error
}

TEST_F(MeetingsTest, FieldUpdatesAndDeletion)
{
    const std::int64_t id = db().meetings().insertMeeting(at(0), u"en-US"_s, u"tpl"_s);
    db().meetings().setMeetingNotes(id, u"notes"_s);
    EXPECT_EQ(db().meetings().meeting(id)->userNotes, u"notes"_s);
    db().meetings().setMeetingNotes(id, u""_s);
    EXPECT_EQ(db().meetings().meeting(id)->userNotes, std::nullopt);
    db().meetings().setMeetingTemplate(id, std::nullopt);
    EXPECT_EQ(db().meetings().meeting(id)->template_, std::nullopt);
    db().meetings().setMeetingAudio(id, u"meetings/1.m4a"_s, 4096);
    EXPECT_EQ(db().meetings().meetingAudioBytes(), 4096);
    db().meetings().setMeetingAudio(id, std::nullopt, std::nullopt);
    EXPECT_EQ(db().meetings().meetingAudioBytes(), 0);
    db().meetings().setMeetingAudio(id, u"meetings/1.m4a"_s, 10);
    db().meetings().insertTranscriptSegment(line(id, at(1), u"hello"_s));

    EXPECT_FALSE(db().meetings().deleteMeetingIfEmpty(id));
    EXPECT_TRUE(db().meetings().meeting(id));
    EXPECT_EQ(db().meetings().deleteMeeting(id), u"meetings/1.m4a"_s);
    EXPECT_TRUE(db().meetings().transcript(id).isEmpty());
    EXPECT_EQ(db().meetings().deleteMeeting(id), std::nullopt);

    const std::int64_t empty = db().meetings().insertMeeting(at(5), u"en-US"_s);
    EXPECT_TRUE(db().meetings().deleteMeetingIfEmpty(empty));
    EXPECT_FALSE(db().meetings().meeting(empty));
    EXPECT_TRUE(db().meetings().deleteMeetingIfEmpty(empty)); // no row: still true
}

TEST_F(MeetingsTest, TranscriptReads)
{
    const std::int64_t id = db().meetings().insertMeeting(at(0), u"en-US"_s);
    db().meetings().insertTranscriptSegment(line(id, at(2), u"b"_s));
    db().meetings().insertTranscriptSegment(line(id, at(1), u"a"_s));
    db().meetings().insertTranscriptSegment(line(id, at(2), u"c"_s)); // same `at` as b
    const QList<TranscriptSegment> all = db().meetings().transcript(id);
    ASSERT_EQ(all.size(), 3);
    EXPECT_EQ(all[0].text, u"a"_s);

    const auto idOf = [&](const QString& text) {
        for (const TranscriptSegment& segment : all) {
            if (segment.text == text)
                return *segment.id;
        }
        return std::int64_t(-1);
    };
    QStringList after;
    for (const TranscriptSegment& segment : db().meetings().transcript(id, idOf(u"b"_s))) // b was stored first
        after.append(segment.text);
    EXPECT_EQ(after, (QStringList{u"a"_s, u"c"_s}));
    QStringList everything;
    for (const TranscriptSegment& segment : db().meetings().transcript(id, 0))
        everything.append(segment.text);
    EXPECT_EQ(everything, (QStringList{u"a"_s, u"b"_s, u"c"_s})); // equal times in id order
    EXPECT_TRUE(db().meetings().transcript(id, idOf(u"c"_s)).isEmpty());

    // "a" runs 12:01:00-12:01:04; five seconds after its end:
    const QDateTime moment = at(1).addSecs(9);
    ASSERT_TRUE(db().meetings().transcriptLine(moment, 20));
    EXPECT_EQ(db().meetings().transcriptLine(moment, 20)->text, u"a"_s);
    EXPECT_FALSE(db().meetings().transcriptLine(moment, 2));
}

TEST_F(MeetingsTest, MeetingListsAndOverlap)
{
    const std::int64_t old = db().meetings().insertMeeting(at(-120), u"en-US"_s); // still running
    const std::int64_t ended = db().meetings().insertMeeting(at(-60), u"en-US"_s);
    db().meetings().endMeeting(ended, at(-30));
    const std::int64_t later = db().meetings().insertMeeting(at(10), u"en-US"_s);
    db().meetings().endMeeting(later, at(20));

    QList<std::int64_t> newest;
    for (const MeetingRecord& m : db().meetings().meetings(2))
        newest.append(*m.id);
    EXPECT_EQ(newest, (QList<std::int64_t>{later, ended}));

    QList<std::int64_t> overlapping;
    for (const MeetingRecord& m : db().meetings().meetingsOverlapping(at(0), at(15)))
        overlapping.append(*m.id);
    EXPECT_EQ(overlapping, (QList<std::int64_t>{old, later}));
    EXPECT_EQ(db().meetings().meetingAudioBytes(), 0);
}

TEST_F(MeetingsTest, MeetingStartedWithinOneSecondBothEndsIncluded)
{
    const QDateTime start = at(0).addMSecs(250);
    const std::int64_t id = db().meetings().insertMeeting(start, u"en-US"_s);
    struct Case {
        std::int64_t offsetMs;
        bool found;
    };
    for (const Case& c : {Case{0, true}, Case{1000, true}, Case{-1000, true}, Case{1001, false}, Case{-1001, false}, Case{-1500, false}}) {
        SCOPED_TRACE(c.offsetMs);
        EXPECT_EQ(db().meetings().meetingID(start.addMSecs(c.offsetMs)), c.found ? std::optional(id) : std::nullopt);
    }
}

} // namespace
