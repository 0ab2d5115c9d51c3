#pragma once

#include "common/Clock.h"
#include "database/RecordIO.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QTimeZone>

#include <cstdint>
#include <optional>
#include <vector>

namespace tavrik {

class Connection;

// One line of a meeting summary kept as a row of its own (table commitment),
// so it can be followed after the meeting.
struct CommitmentRecord {
    static constexpr const char* kTable = "commitment";

    enum class Kind { decision, promise, request };

    std::optional<std::int64_t> id;
    Kind kind = Kind::decision;
    QString text;
    std::optional<QString> owner; // promises only
    std::optional<QDateTime> dueAt; // promises only
    std::int64_t meetingID = 0;
    QString meetingTitle;
    QDateTime madeAt; // the meeting's start
    bool isDone = false;
    std::optional<QDateTime> doneAt;

    bool operator==(const CommitmentRecord&) const = default;

    // Every reader of commitments goes through this, on its own open read:
    // newest meeting first (a meeting's lines in their stored order), of one
    // kind or all, open ones only when asked. Each of the first six search
    // words of two or more characters must occur in the text, the owner or
    // the meeting title (LIKE, so case-insensitive for ASCII letters only);
    // the words reach SQL only as bound patterns, their %, _ and escape
    // character taken literally.
    static std::vector<CommitmentRecord> query(Connection& reader, std::optional<Kind> kind, bool openOnly, const QString& words,
                                               int limit);

    // Sets the done state of one row on the caller's open write; doneAt is
    // the clock's now when done, cleared when not. No row, no change.
    static void markDone(Connection& writer, bool done, std::int64_t id, const Clock& clock = Clock::system());

    template <class Self, class Visit>
    static void columns(Self& self, Visit&& visit)
    {
        visit("id", self.id);
        visit("kind", self.kind);
        visit("text", self.text);
        visit("owner", self.owner);
        visit("dueAt", self.dueAt);
        visit("meetingID", self.meetingID);
        visit("meetingTitle", self.meetingTitle);
        visit("madeAt", self.madeAt);
        visit("isDone", self.isDone);
        visit("doneAt", self.doneAt);
    }
};

// "decision", "promise", "request".
QString rawValue(CommitmentRecord::Kind kind);
// Exact match, letter case counts.
std::optional<CommitmentRecord::Kind> commitmentKindFromRaw(QStringView raw);

template <>
struct StoredEnum<CommitmentRecord::Kind> {
    static QString rawValue(CommitmentRecord::Kind value) { return tavrik::rawValue(value); }
    static std::optional<CommitmentRecord::Kind> fromRaw(QStringView raw) { return commitmentKindFromRaw(raw); }
};

// Turning summary lines into commitments. Due words are read in English and
// Turkish, relative to the meeting's start, in the user's time zone.
//
// The database calls record() inside its summary write (wired by the
// application through MeetingStore::setCommitmentsRecorder), so the summary and
// its commitments commit or roll back together.
class Commitments {
public:
    struct Parsed {
        QString text;
        std::optional<QString> owner;
        std::optional<QDateTime> due;

        bool operator==(const Parsed&) const = default;
    };

    // Brings the meeting's commitment rows in line with the three lists of
    // lines, on the caller's open write transaction: a line whose kind and
    // text match an existing row refreshes its owner, due moment and meeting
    // title; any other line inserts an open commitment; open rows that no line
    // matched are deleted, done rows stay. Throws DatabaseError (which rolls
    // back the caller's transaction).
    //
    // Lines made only of bullet marks or a list number ("-", "•", "*", "3.",
    // "2)"; for action items also the check box) are skipped like blank ones:
    // they carry nothing to follow.
    static void record(Connection& writer, std::int64_t meetingID, const QString& meetingTitle, const QDateTime& madeAt,
                       const QStringList& decisions, const QStringList& promises, const QStringList& requests,
                       const QTimeZone& timeZone = QTimeZone::systemTimeZone());

    // Fills an empty commitment table from the meetings that have a summary
    // (their decisions and action items; requests are not kept with the
    // meeting), on the caller's open write. A table with rows is left alone.
    static void backfill(Connection& writer, const QTimeZone& timeZone = QTimeZone::systemTimeZone());

    // Reads one action-item line, written "Owner — task — date" when the owner
    // was said.
    static Parsed parse(const QString& line, const QDateTime& reference, const QTimeZone& timeZone = QTimeZone::systemTimeZone());

    // The due moment a text names (a yyyy-MM-dd date, today, tomorrow, next
    // week or a weekday), 18:00 local time on that day; nothing otherwise.
    static std::optional<QDateTime> dueDate(const QString& text, const QDateTime& reference,
                                            const QTimeZone& timeZone = QTimeZone::systemTimeZone());

    // 18 hours after the start of the local day holding `moment`.
    static QDateTime endOfDay(const QDateTime& moment, const QTimeZone& timeZone = QTimeZone::systemTimeZone());

    // Groups requests worded alike across meetings: lower case, split at
    // everything but letters and digits, filler words dropped, joined with
    // single spaces. May be empty.
    static QString groupKey(const QString& text);
};

} // namespace tavrik
