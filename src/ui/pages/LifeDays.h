#pragma once

#include "common/Calendar.h"

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <optional>

namespace tavrik {

struct CaptureDay;

// The rules behind the Life page's views, as plain functions of their inputs:
// the hours grid's scale and colours, the instants its clicks and buttons
// ask for, and the page's texts. Any thread.

// The scale of the hours grid: the largest hourly count of all days; 1 when
// there is none or it is below 2.
int hourPeak(const QList<CaptureDay>& days);
// The accent's opacity for an hour of `count` captures: min(count / peak ×
// 1.6, 1) × 0.75 + 0.25, so every used hour shows at least a quarter of it;
// 0 for an empty hour (the placeholder colour is shown instead).
double hourOpacity(int count, int peak);
// "09:00 · 42 moments"; empty for an empty hour.
QString hourTooltip(int hour, int count);
// The middle of `hour` on the day starting at `day`, by the local clock: hour
// 23 is 23:30 also on a day that a clock change made shorter or longer.
// Invalid when `day` is.
QDateTime hourMiddle(const QDateTime& day, int hour, const Calendar& calendar);
// Midday of the latest day: 12 hours after its start.
QDateTime dayMidday(const QDateTime& day);
// The start of the day before the one holding `now` ("Rewrite yesterday's").
QDateTime yesterdayStart(const QDateTime& now, const Calendar& calendar);

// "Sun, Dec 13": abbreviated weekday, month and day in the locale.
QString shortDayText(const QDateTime& day, const Calendar& calendar, const QLocale& locale);
// "Sunday, December 13".
QString longDayText(const QDateTime& day, const Calendar& calendar, const QLocale& locale);
// A day's total beside its row: grouped digits, empty for 0.
QString dayTotalText(int moments, const QLocale& locale);

// The big line under the header: the newest report's lead when there is a
// report, else the empty memory's sentence once loaded with nothing kept,
// else "No day report yet.".
QString latestHeadline(const std::optional<QString>& newestLead, bool loaded, int momentsInWindow);
// "1,204 moments · 2h 05m captured · Firefox · Files".
QString latestFactsText(int moments, double seconds, const QStringList& apps, const QLocale& locale);

// A day report's highlights, one per line; empty lines are dropped and the
// rest kept as written.
QStringList highlightLines(const QString& highlights);

// A coming meeting's people: the first three attendees, " +N" for the others;
// the calendar's name when nobody is listed.
QString attendeesText(const QStringList& attendees, const QString& calendarName);
// "Mar 5 · 10:00 AM–10:45 AM"; without an end only the start.
QString meetingTimeText(const QDateTime& start, const std::optional<QDateTime>& end, const Calendar& calendar, const QLocale& locale);

QString personQuestion(const QString& name);
QString topicQuestion(const QString& name);
// "latest · detail", leaving out an empty one.
QString topicSubtitle(const QString& latest, const QString& detail);
// The empty topic tab: "No projects yet" and why.
QString topicsEmptyTitle(const QString& kind);
QString topicsEmptyMessage(const QString& kind, int blockCount);

// Only the first this many user-perceived characters of the rules reach the model.
constexpr int kRulesModelLimit = 2000;
bool rulesOverLimit(const QString& draft);

} // namespace tavrik
