#include "ui/rewind/RewindLabels.h"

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

const QString kDayFormat = QStringLiteral("MMM d, yyyy");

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

QString momentLabel(const QDateTime& at, const QDateTime& now, const Calendar& calendar, const QLocale& locale)
{
    if (!at.isValid())
        return {};
    const QDateTime local = at.toTimeZone(calendar.timeZone);
    const QDateTime localNow = now.toTimeZone(calendar.timeZone);
    const QString date = local.date().year() == localNow.date().year() ? QStringLiteral("ddd d MMM") : QStringLiteral("ddd d MMM yyyy");
    return locale.toString(local.date(), date) + QStringLiteral(", ") + locale.toString(local.time(), timeWithSecondsFormat(locale));
}

QString lineTime(const QDateTime& at, const Calendar& calendar, const QLocale& locale)
{
    return locale.toString(at.toTimeZone(calendar.timeZone).time(), timeWithSecondsFormat(locale));
}

QString shortTime(const QDateTime& at, const Calendar& calendar, const QLocale& locale)
{
    return locale.toString(at.toTimeZone(calendar.timeZone).time(), QLocale::ShortFormat);
}

QString stretchLabel(const DateSpan& stretch, const Calendar& calendar, const QLocale& locale)
{
    const QDateTime start = stretch.start.toTimeZone(calendar.timeZone);
    const QDateTime end = stretch.end.toTimeZone(calendar.timeZone);
    QString label = locale.toString(start.date(), kDayFormat) + u' ' + locale.toString(start.time(), QLocale::ShortFormat)
        + QStringLiteral(" \u2013 ") + locale.toString(end.time(), QLocale::ShortFormat);
    if (start.date() != end.date())
        label += u' ' + locale.toString(end.date(), kDayFormat);
    return label;
}

QString compareLabel(const QDateTime& base, const QDateTime& shown, const Calendar& calendar, const QLocale& locale)
{
    const auto format = [&](const QDateTime& at) {
        const QDateTime local = at.toTimeZone(calendar.timeZone);
        return locale.toString(local.date(), kDayFormat) + u' ' + locale.toString(local.time(), QLocale::ShortFormat);
    };
    return format(base) + QStringLiteral(" \u2192 ") + format(shown);
}

} // namespace tavrik::rewind
