#pragma once

#include "common/Calendar.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace tavrik {

struct DigestRecord;
struct MeetingRecord;

// The lead of a day report: the trimmed headline, followed by the summary's
// first sentence when that sentence is a readable length (12 to 180
// user-perceived characters, its closing "." counted); the first sentence
// alone when there is no headline.
QString dayReportHeadline(const DigestRecord& digest);

// When a coming meeting starts, as the Life page's strip names it: "Now" once
// it has begun, "Today", "Tomorrow", else the weekday in full ("Friday").
QString upcomingDayText(const QDateTime& start, const QDateTime& now, const Calendar& calendar, const QLocale& locale = QLocale());

// The subtitle of a meeting row: up to four speaker names, the action-item
// count and the summary, each only when there is one, joined with " · ".
QString meetingDetail(const MeetingRecord& meeting);

} // namespace tavrik
