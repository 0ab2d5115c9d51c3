#include "ui/home/HomeText.h"

#include "common/Text.h"
#include "database/SearchHit.h"

#include <algorithm>
#include <cmath>

namespace tavrik {

QString relativeTimeText(const QDateTime& date, const QDateTime& now)
{
    const double elapsed = double(date.msecsTo(now)) / 1000.0;
    if (elapsed < 3600) {
        const double minutes = std::max(1.0, std::trunc(elapsed / 60));
        return QString::number(qint64(minutes)) + u'm';
    }
    if (elapsed < 86400)
        return QString::number(qint64(std::trunc(elapsed / 3600))) + u'h';
    return QString::number(qint64(std::trunc(elapsed / 86400))) + u'd';
}

QString shortTimeText(const QDateTime& moment, const Calendar& calendar, const QLocale& locale)
{
    return locale.toString(moment.toTimeZone(calendar.timeZone).time(), QLocale::ShortFormat);
}

QString rangeText(const QDateTime& lower, const QDateTime& upper, const QDateTime& now, const Calendar& calendar, const QLocale& locale)
{
    QString text;
    if (calendar.dateOf(lower) != calendar.dateOf(now))
        text = locale.toString(calendar.dateOf(lower), monthDayFormat(locale)) + u' ';
    text += shortTimeText(lower, calendar, locale);
    text += u'\u2013';
    text += shortTimeText(upper, calendar, locale);
    return text;
}

QString sourceChipText(const SearchHit& hit, const Calendar& calendar, const QLocale& locale)
{
    const QString name = hit.windowTitle.isEmpty() ? hit.appName : graphemePrefix(hit.windowTitle, 40);
    return name + QStringLiteral(u" \u00B7 ") + shortTimeText(hit.capturedAt, calendar, locale);
}

QString sourceAccessibleLabel(int index, const SearchHit& hit, const Calendar& calendar, const QLocale& locale)
{
    return QStringLiteral("Source %1: %2, %3").arg(QString::number(index), hit.appName, shortTimeText(hit.capturedAt, calendar, locale));
}

} // namespace tavrik
