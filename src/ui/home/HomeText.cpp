#include "ui/home/HomeText.h"

#include <QRegularExpression>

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

QString monthDayFormat(const QLocale& locale)
{
    QString format = locale.dateFormat(QLocale::LongFormat);
    // The weekday with whatever separates it from the rest, then the year
    // with whatever separates it from what it follows.
    static const QRegularExpression weekday(QStringLiteral("d{4}[^dMy]*|[^dMy]*d{4}"));
    static const QRegularExpression year(QStringLiteral("[^dMy]*y+|y+[^dMy]*"));
    format.remove(weekday);
    format.remove(year);
    format.replace(QRegularExpression(QStringLiteral("M{3,}")), QStringLiteral("MMM"));
    format = format.trimmed();
    // Quoted literals and stray separators at the ends ("d MMM,") go.
    while (!format.isEmpty() && QStringLiteral(",/-").contains(format.back()))
        format.chop(1);
    if (!format.contains(QStringLiteral("MMM")) || !format.contains(u'd'))
        return QStringLiteral("MMM d");
    return format.trimmed();
}

QString abbreviatedDateFormat(const QLocale& locale)
{
    QString format = locale.dateFormat(QLocale::LongFormat);
    static const QRegularExpression weekday(QStringLiteral("d{4}[^dMy]*|[^dMy]*d{4}"));
    format.remove(weekday);
    format.replace(QRegularExpression(QStringLiteral("M{3,}")), QStringLiteral("MMM"));
    format = format.trimmed();
    if (!format.contains(QStringLiteral("MMM")) || !format.contains(u'd') || !format.contains(u'y'))
        return QStringLiteral("MMM d, yyyy");
    return format;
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

} // namespace tavrik
