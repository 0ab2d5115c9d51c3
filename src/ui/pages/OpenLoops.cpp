#include "ui/pages/OpenLoops.h"

#include "common/CountText.h"
#include "common/DateText.h"

#include <QHash>

#include <algorithm>

namespace tavrik {
namespace {

const QString kSeparator = QStringLiteral(" \u00B7 ");

QString meetingTitle(const CommitmentRecord& record)
{
    return record.meetingTitle.isEmpty() ? QStringLiteral("Meeting") : record.meetingTitle;
}

QString dayText(const QDateTime& moment, const QLocale& locale, const QTimeZone& timeZone, const QString& format)
{
    return locale.toString(moment.toTimeZone(timeZone).date(), format);
}

QString labelWith(const CommitmentRecord& record, const QLocale& locale, const QTimeZone& timeZone, const QString& format)
{
    return meetingTitle(record) + QStringLiteral(" (") + dayText(record.madeAt, locale, timeZone, format) + u')';
}

} // namespace

QString OpenLoops::title(Bucket bucket)
{
    switch (bucket) {
    case Bucket::overdue:
        return QStringLiteral("Past due");
    case Bucket::week:
        return QStringLiteral("This week");
    case Bucket::later:
        return QStringLiteral("Later");
    case Bucket::undated:
        return QStringLiteral("No date");
    case Bucket::done:
        return QStringLiteral("Done");
    }
    return {};
}

OpenLoops::Bucket OpenLoops::bucket(const CommitmentRecord& promise, const QDateTime& now)
{
    if (promise.isDone)
        return Bucket::done;
    if (!promise.dueAt || !promise.dueAt->isValid())
        return Bucket::undated;
    // Milliseconds, so a promise due half a second ago is already past due.
    const qint64 ahead = now.msecsTo(*promise.dueAt);
    if (ahead < 0)
        return Bucket::overdue;
    return ahead < kWeekSeconds * 1000 ? Bucket::week : Bucket::later;
}

QString OpenLoops::meetingLabel(const CommitmentRecord& record, const QLocale& locale, const QTimeZone& timeZone)
{
    return labelWith(record, locale, timeZone, abbreviatedDateFormat(locale));
}

QString OpenLoops::sourceLine(const CommitmentRecord& record, const QLocale& locale, const QTimeZone& timeZone)
{
    return meetingTitle(record) + kSeparator + abbreviatedDateText(record.madeAt, locale, timeZone);
}

QString OpenLoops::dueText(const QDateTime& due, const QLocale& locale, const QTimeZone& timeZone)
{
    // The locale's weekday-and-day pattern with both names abbreviated.
    QString format = weekdayMonthDayFormat(locale);
    format.replace(QStringLiteral("dddd"), QStringLiteral("ddd"));
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return dayText(due, locale, timeZone, format);
}

QList<OpenLoops::RequestGroup> OpenLoops::requestGroups(const std::vector<CommitmentRecord>& requests, const QLocale& locale,
                                                        const QTimeZone& timeZone)
{
    const QString format = abbreviatedDateFormat(locale); // once: it is cut from the locale's pattern
    QList<RequestGroup> groups;
    QHash<QString, qsizetype> byKey;
    for (const CommitmentRecord& request : requests) {
        QString key = Commitments::groupKey(request.text);
        if (key.isEmpty())
            continue;
        QString label = labelWith(request, locale, timeZone, format);
        const auto found = byKey.constFind(key);
        if (found == byKey.cend()) {
            byKey.insert(key, groups.size());
            groups.append({std::move(key), request.text, {std::move(label)}, request.madeAt});
            continue;
        }
        RequestGroup& group = groups[*found];
        if (!group.meetings.contains(label))
            group.meetings.append(std::move(label));
        if (request.madeAt >= group.latest)
            group.latest = request.madeAt;
    }
    std::stable_sort(groups.begin(), groups.end(), [](const RequestGroup& a, const RequestGroup& b) {
        if (a.meetings.size() != b.meetings.size())
            return a.meetings.size() > b.meetings.size();
        return a.latest > b.latest;
    });
    return groups;
}

QString OpenLoops::meetingCountText(qsizetype count)
{
    return countText(count, QStringLiteral("meeting"), QStringLiteral("meetings"));
}

QString OpenLoops::linearIssueText(const RequestGroup& group)
{
    QStringList lines{QStringLiteral("Customers asked for this in ") + meetingCountText(group.meetings.size()) + u':'};
    for (const QString& label : group.meetings)
        lines.append(QStringLiteral("- ") + label);
    return lines.join(u'\n');
}

QString OpenLoops::linearConfirmMessage(const RequestGroup& group)
{
    const QString source = group.meetings.size() == 1 ? QStringLiteral("the name of the meeting")
                                                      : QStringLiteral("the names of the ") + meetingCountText(group.meetings.size());
    return QStringLiteral("A new Linear issue with this request and ") + source + QStringLiteral(" it came from. Nothing else leaves this computer.");
}

} // namespace tavrik
