#include "ui/home/HomeText.h"

#include "common/Text.h"
#include "database/SearchHit.h"

#include <algorithm>
#include <cmath>

namespace tavrik {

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
