#pragma once

#include "insights/Commitments.h"

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <vector>

namespace tavrik {

// The rules of the Life page's open-loops tab as plain functions: where a
// promise stands against its due date, how customer requests worded alike
// are grouped across meetings, and the texts the tab shows and sends to
// Linear. Pure; any thread.
struct OpenLoops {
    // In display order; each one's title is its heading.
    enum class Bucket { overdue, week, later, undated, done };

    // The requests that ask for the same thing.
    struct RequestGroup {
        QString id; // Commitments::groupKey of the wording
        QString text; // the first (newest) request's wording, as written
        QStringList meetings; // distinct meeting labels, in the order first seen
        QDateTime latest; // the latest madeAt among the group's requests

        bool operator==(const RequestGroup&) const = default;
    };

    static constexpr int kPromiseLimit = 500;
    static constexpr int kDecisionLimit = 100;
    static constexpr int kRequestLimit = 400;
    // Request groups beyond this many are not shown.
    static constexpr int kShownRequestGroups = 30;
    // Seven days counted from the instant, not a calendar week.
    static constexpr qint64 kWeekSeconds = 604'800;

    static constexpr Bucket kBuckets[] = {Bucket::overdue, Bucket::week, Bucket::later, Bucket::undated, Bucket::done};

    // "Past due", "This week", "Later", "No date", "Done".
    static QString title(Bucket bucket);
    static Bucket bucket(const CommitmentRecord& promise, const QDateTime& now);

    // The meeting title ("Meeting" when empty) and the day it was held in
    // brackets: two meetings of one title on one day count as one.
    static QString meetingLabel(const CommitmentRecord& record, const QLocale& locale, const QTimeZone& timeZone);
    // The meeting title ("Meeting" when empty), " · " and the day.
    static QString sourceLine(const CommitmentRecord& record, const QLocale& locale, const QTimeZone& timeZone);
    // The abbreviated weekday, the day and the abbreviated month ("Mon, Mar 3").
    static QString dueText(const QDateTime& due, const QLocale& locale, const QTimeZone& timeZone);

    // Groups `requests` (newest first) by their wording's key, skipping
    // requests without one; more meetings first, then the latest request
    // first, then the order first seen.
    static QList<RequestGroup> requestGroups(const std::vector<CommitmentRecord>& requests, const QLocale& locale,
                                             const QTimeZone& timeZone);

    // "1 meeting", "4 meetings".
    static QString meetingCountText(qsizetype count);
    // What the Linear issue says: the meeting count, then every label on a
    // line of its own.
    static QString linearIssueText(const RequestGroup& group);
    // The confirmation before a group leaves for Linear.
    static QString linearConfirmMessage(const RequestGroup& group);
};

} // namespace tavrik
