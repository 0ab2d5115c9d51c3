#include "ui/rewind/RewindLabels.h"

#include "common/DateText.h"

#include <cmath>

namespace tavrik::rewind {

namespace {

// The locale's hour (with its AM/PM marker where it has one), minutes and seconds.
QString timeWithSecondsFormat(const QLocale& locale)
{
    const QString shortFormat = locale.timeFormat(QLocale::ShortFormat);
    const bool twelveHour = shortFormat.contains(u'a', Qt::CaseInsensitive);
    return twelveHour ? QStringLiteral("h:mm:ss AP") : QStringLiteral("HH:mm:ss");
}

} // namespace

QString spanLabel(double seconds)
{
    const auto oneDecimal = [](double value) {
        const double rounded = std::round(value * 10) / 10;
        if (rounded == std::floor(rounded))
            return QString::number(qint64(rounded));
        return QString::asprintf("%.1f", rounded);
    };
    if (seconds < 5400)
        return QString::number(qint64(std::llround(seconds / 60))) + QStringLiteral(" min");
    if (seconds < 172800)
        return oneDecimal(seconds / 3600) + QStringLiteral(" h");
    return oneDecimal(seconds / 86400) + QStringLiteral(" d");
}

QString momentLabel(const QDateTime& at, const Calendar& calendar, const QLocale& locale)
{
    if (!at.isValid())
        return {};
    // The date as every screen gives it; the seconds stay, since frames a
    // few seconds apart are the steps the playhead moves by.
    return abbreviatedDateText(at, locale, calendar.timeZone) + QStringLiteral(", ")
        + locale.toString(at.toTimeZone(calendar.timeZone).time(), timeWithSecondsFormat(locale));
}

QString lineTime(const QDateTime& at, const Calendar& calendar, const QLocale& locale)
{
    return locale.toString(at.toTimeZone(calendar.timeZone).time(), timeWithSecondsFormat(locale));
}

QString shortTime(const QDateTime& at, const Calendar& calendar, const QLocale& locale)
{
    return shortTimeText(at, calendar, locale);
}

QString stretchLabel(const DateSpan& stretch, const Calendar& calendar, const QLocale& locale)
{
    const QDateTime start = stretch.start.toTimeZone(calendar.timeZone);
    const QDateTime end = stretch.end.toTimeZone(calendar.timeZone);
    QString label = abbreviatedDateTimeText(stretch.start, locale, calendar.timeZone) + QStringLiteral(" \u2013 ")
        + shortTimeText(stretch.end, calendar, locale);
    if (start.date() != end.date())
        label += u' ' + abbreviatedDateText(stretch.end, locale, calendar.timeZone);
    return label;
}

QString compareLabel(const QDateTime& base, const QDateTime& shown, const Calendar& calendar, const QLocale& locale)
{
    return abbreviatedDateTimeText(base, locale, calendar.timeZone) + QStringLiteral(" \u2192 ")
        + abbreviatedDateTimeText(shown, locale, calendar.timeZone);
}

} // namespace tavrik::rewind
