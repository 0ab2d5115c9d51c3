#include "common/DayTitle.h"

#include "common/Calendar.h"

#include <QRegularExpression>

namespace tavrik {

namespace {

// Removes every mention of a field from a long date format, with the
// separators that joined it to its neighbours.
QString withoutField(QString format, const QRegularExpression& field)
{
    format.remove(field);
    static const QRegularExpression edges(QStringLiteral("^[\\s,./-]+|[\\s,./-]+$"));
    format.remove(edges);
    static const QRegularExpression doubled(QStringLiteral(",\\s*,"));
    format.replace(doubled, QStringLiteral(","));
    return format.trimmed();
}

} // namespace

QString dayTitle(const QDateTime& day, const Calendar& calendar, const QDateTime& now, const QLocale& locale)
{
    const QDate date = calendar.dateOf(day);
    const QDate today = calendar.dateOf(now);
    if (date == today)
        return QStringLiteral("Today");
    if (date == today.addDays(-1))
        return QStringLiteral("Yesterday");
    const QString longFormat = locale.dateFormat(QLocale::LongFormat);
    // The year with the suffix some locales write after it.
    static const QRegularExpression year(QStringLiteral("[\\s,.]*y+[\\s.]*(?:г\\.|年)?"));
    static const QRegularExpression weekday(QStringLiteral("d{4}[\\s,.]*"));
    const QString format = date.year() == today.year() ? withoutField(longFormat, year) : withoutField(longFormat, weekday);
    return locale.toString(date, format);
}

} // namespace tavrik
