#include "ui/phone/PhoneText.h"

#include "common/CountText.h"

namespace tavrik {
namespace {

QString ago(qint64 count, const char* unit)
{
    return countText(count, QString::fromLatin1(unit), QString::fromLatin1(unit) + u's') + QStringLiteral(" ago");
}

// One unit, the largest that fits; "last" and "yesterday" stand for one.
QString elapsedText(qint64 seconds)
{
    constexpr qint64 minute = 60, hour = 60 * minute, day = 24 * hour, week = 7 * day, month = 30 * day, year = 365 * day;
    if (seconds < minute)
        return QStringLiteral("just now");
    if (seconds < hour)
        return ago(seconds / minute, "minute");
    if (seconds < day)
        return ago(seconds / hour, "hour");
    if (seconds < 2 * day)
        return QStringLiteral("yesterday");
    if (seconds < week)
        return ago(seconds / day, "day");
    if (seconds < 2 * week)
        return QStringLiteral("last week");
    if (seconds < month)
        return ago(seconds / week, "week");
    if (seconds < 2 * month)
        return QStringLiteral("last month");
    if (seconds < year)
        return ago(seconds / month, "month");
    if (seconds < 2 * year)
        return QStringLiteral("last year");
    return ago(seconds / year, "year");
}

} // namespace

QString connectionLine(const std::optional<QDateTime>& lastSeen, const QDateTime& now)
{
    if (!lastSeen || !lastSeen->isValid())
        return QStringLiteral("Not connected yet");
    return QStringLiteral("Last connected ") + elapsedText(std::max<qint64>(0, lastSeen->secsTo(now)));
}

} // namespace tavrik
