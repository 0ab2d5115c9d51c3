#include "insights/TimeRange.h"

#include <QRegularExpression>
#include <QStringList>

#include <array>
#include <limits>

namespace tavrik {

namespace {

constexpr qint64 kSecondsPerHour = 3600;
constexpr qint64 kSecondsPerDay = 86'400;

struct WeekdayName {
    const char16_t* name;
    Qt::DayOfWeek weekday;
};

constexpr std::array<WeekdayName, 14> kWeekdays{{
    {u"monday", Qt::Monday},
    {u"tuesday", Qt::Tuesday},
    {u"wednesday", Qt::Wednesday},
    {u"thursday", Qt::Thursday},
    {u"friday", Qt::Friday},
    {u"saturday", Qt::Saturday},
    {u"sunday", Qt::Sunday},
    {u"pazartesi", Qt::Monday},
    {u"sal\u0131", Qt::Tuesday},
    {u"\u00e7ar\u015famba", Qt::Wednesday},
    {u"per\u015fembe", Qt::Thursday},
    {u"cuma", Qt::Friday},
    {u"cumartesi", Qt::Saturday},
    {u"pazar", Qt::Sunday},
}};

bool containsAny(const QString& text, QStringView first, QStringView second)
{
    return text.contains(first) || text.contains(second);
}

// Whether `name` occurs somewhere other than as the start of a longer name of
// the table at the same place: "cumartesi" does not name Friday.
bool namesWeekday(const QString& text, QStringView name)
{
    for (qsizetype at = text.indexOf(name); at >= 0; at = text.indexOf(name, at + 1)) {
        bool insideLonger = false;
        for (const WeekdayName& other : kWeekdays) {
            const QStringView longer(other.name);
            if (longer.size() > name.size() && longer.startsWith(name) && QStringView(text).mid(at).startsWith(longer))
                insideLonger = true;
        }
        if (!insideLonger)
            return true;
    }
    return false;
}

// "last 3 hours", "son 2 gün": now minus n fixed-length units up to now. Nothing
// when the number does not fit 64 bits (or is not in ASCII digits), so the
// later rules decide.
std::optional<TimeRange> lastUnits(const QString& lowered, const QRegularExpression& pattern, const QDateTime& now)
{
    const QRegularExpressionMatch match = pattern.match(lowered);
    if (!match.hasMatch())
        return std::nullopt;
    const QString matched = match.captured(0);
    const QStringList pieces = matched.split(u' ', Qt::SkipEmptyParts);
    if (pieces.size() < 2)
        return std::nullopt;
    bool ok = false;
    const qint64 count = pieces[1].toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    const bool hours = matched.contains(u"hour") || matched.contains(u"saat");
    const double unitSeconds = hours ? kSecondsPerHour : kSecondsPerDay;
    // Floating point, as a count of days can exceed the milliseconds a 64-bit
    // integer holds; such a range starts at the earliest instant there is.
    const double lowerMs = static_cast<double>(now.toMSecsSinceEpoch()) - static_cast<double>(count) * unitSeconds * 1000.0;
    const qint64 earliest = std::numeric_limits<qint64>::min();
    const qint64 lower = lowerMs <= static_cast<double>(earliest) ? earliest : static_cast<qint64>(lowerMs);
    return TimeRange{QDateTime::fromMSecsSinceEpoch(lower, QTimeZone::utc()), now};
}

} // namespace

TimeRange dayRange(int dayOffset, const Calendar& calendar, const QDateTime& startOfToday)
{
    const QDate day = calendar.dateOf(startOfToday).addDays(dayOffset);
    return TimeRange{calendar.startOfDay(day), calendar.startOfDay(day.addDays(1)).addSecs(-1)};
}

std::optional<TimeRange> parseTimeRange(QStringView text, const QDateTime& now, const Calendar& calendar)
{
    // The regular expressions see the lower-cased text as it is; the phrase
    // tests its composed form, so a decomposed "ü" matches too.
    const QString lowered = text.toString().toLower();
    const QString composed = lowered.normalized(QString::NormalizationForm_C);
    const QDateTime startOfToday = calendar.startOfDay(now);

    if (containsAny(composed, u"yesterday", u"d\u00fcn"))
        return dayRange(-1, calendar, startOfToday);
    if (containsAny(composed, u"today", u"bug\u00fcn"))
        return dayRange(0, calendar, startOfToday);
    if (containsAny(composed, u"last week", u"ge\u00e7en hafta")) {
        const QDateTime weekStart = calendar.startOfWeek(now);
        return TimeRange{calendar.startOfDay(calendar.dateOf(weekStart).addDays(-7)), weekStart.addSecs(-1)};
    }
    if (containsAny(composed, u"this week", u"bu hafta"))
        return TimeRange{calendar.startOfWeek(now), now};
    if (containsAny(composed, u"this morning", u"bu sabah"))
        return TimeRange{startOfToday, startOfToday.addSecs(12 * kSecondsPerHour)}; // elapsed hours: 13:00 when the clocks go forward

    // "\d" is any decimal digit, as in ICU; only ASCII ones read as a number.
    static const QRegularExpression lastPattern(QStringLiteral("last (\\d+) (days|hours|g\u00fcn\u00fc?|saat)"),
                                                QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression sonPattern(QStringLiteral("son (\\d+) (g\u00fcn|saat)"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    if (const std::optional<TimeRange> range = lastUnits(lowered, lastPattern, now))
        return range;
    if (const std::optional<TimeRange> range = lastUnits(lowered, sonPattern, now))
        return range;

    const QDate today = calendar.dateOf(startOfToday);
    for (const WeekdayName& entry : kWeekdays) {
        if (!namesWeekday(composed, entry.name))
            continue;
        // Never today: "monday" asked on a Monday is a week ago.
        for (int offset = -1; offset >= -7; --offset) {
            if (today.addDays(offset).dayOfWeek() == entry.weekday)
                return dayRange(offset, calendar, startOfToday);
        }
    }
    return std::nullopt;
}

} // namespace tavrik
