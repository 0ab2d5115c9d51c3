#include "common/DateText.h"

#include <QList>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace tavrik {

namespace {

// One piece of a date pattern: a field ("d", "MMMM", "yyyy") or literal text
// as written (quotes kept).
struct PatternPiece {
    QChar letter; // null for literal text
    int count = 0;
    QString raw;
};

QList<PatternPiece> patternPieces(const QString& pattern)
{
    QList<PatternPiece> pieces;
    const auto literal = [&](const QString& raw) {
        if (!pieces.isEmpty() && pieces.back().letter.isNull())
            pieces.back().raw += raw;
        else
            pieces.append({QChar(), 0, raw});
    };
    qsizetype i = 0;
    while (i < pattern.size()) {
        const QChar c = pattern[i];
        if (c == u'd' || c == u'M' || c == u'y') {
            qsizetype j = i;
            while (j < pattern.size() && pattern[j] == c)
                ++j;
            pieces.append({c, int(j - i), pattern.mid(i, j - i)});
            i = j;
        } else if (c == u'\'') {
            qsizetype j = i + 1;
            while (j < pattern.size()) {
                if (pattern[j] == u'\'' && j + 1 < pattern.size() && pattern[j + 1] == u'\'')
                    j += 2;
                else if (pattern[j] == u'\'')
                    break;
                else
                    ++j;
            }
            literal(pattern.mid(i, std::min(j + 1, pattern.size()) - i));
            i = j + 1;
        } else {
            literal(QString(c));
            ++i;
        }
    }
    return pieces;
}

// The locale's long date pattern cut to the fields wanted (what lies
// outside them dropped), the month abbreviated unless it stays wide. A
// suffix written as letters right after the last field stays with it
// ("d日", "d일").
QString datePattern(const QLocale& locale, bool withYear, bool withWeekday = false, bool wideMonth = false)
{
    const QList<PatternPiece> pieces = patternPieces(locale.dateFormat(QLocale::LongFormat));
    const auto wanted = [&](const PatternPiece& piece) {
        return (piece.letter == u'd' && (piece.count <= 2 || withWeekday)) || piece.letter == u'M' || (withYear && piece.letter == u'y');
    };
    qsizetype first = -1;
    qsizetype last = -1;
    bool day = false;
    bool month = false;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (!wanted(pieces[i]))
            continue;
        if (first < 0)
            first = i;
        last = i;
        day = day || (pieces[i].letter == u'd' && pieces[i].count <= 2);
        month = month || pieces[i].letter == u'M';
    }
    if (!day || !month)
        return {};
    QString pattern;
    for (qsizetype i = first; i <= last; ++i) {
        const PatternPiece& piece = pieces[i];
        if (piece.letter == u'y' && !withYear)
            continue; // a year between the fields
        if (piece.letter == u'd' && piece.count > 2 && !withWeekday)
            continue; // a weekday between the fields
        pattern += piece.letter == u'M' && piece.count > 3 && !wideMonth ? QStringLiteral("MMM") : piece.raw;
    }
    if (last + 1 < pieces.size() && pieces[last + 1].letter.isNull()) {
        QString raw = pieces[last + 1].raw;
        raw.remove(u'\'');
        QString suffix;
        for (QChar c : raw) {
            if (!c.isLetter())
                break;
            suffix += c;
        }
        if (!suffix.isEmpty())
            pattern += u'\'' + suffix + u'\'';
    }
    return pattern;
}

} // namespace

QString monthDayFormat(const QLocale& locale)
{
    const QString pattern = datePattern(locale, false);
    return pattern.isEmpty() ? QStringLiteral("MMM d") : pattern;
}

QString abbreviatedDateFormat(const QLocale& locale)
{
    const QString pattern = datePattern(locale, true);
    return pattern.isEmpty() ? QStringLiteral("MMM d, yyyy") : pattern;
}

QString weekdayMonthDayFormat(const QLocale& locale)
{
    const QString pattern = datePattern(locale, false, true, true);
    return pattern.isEmpty() ? QStringLiteral("dddd, MMMM d") : pattern;
}

QString abbreviatedDateText(const QDateTime& moment, const QLocale& locale, const QTimeZone& timeZone)
{
    return locale.toString(moment.toTimeZone(timeZone).date(), abbreviatedDateFormat(locale));
}

QString shortTimeFormat(const QLocale& locale)
{
    static const QRegularExpression seconds(QStringLiteral("[:.]ss?"));
    QString format = locale.timeFormat(QLocale::ShortFormat);
    format.remove(seconds);
    return format;
}

QString abbreviatedDateTimeText(const QDateTime& moment, const QLocale& locale, const QTimeZone& timeZone)
{
    const QDateTime local = moment.toTimeZone(timeZone);
    return abbreviatedDateText(moment, locale, timeZone) + QStringLiteral(", ") + locale.toString(local.time(), shortTimeFormat(locale));
}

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
    return locale.toString(moment.toTimeZone(calendar.timeZone).time(), shortTimeFormat(locale));
}

} // namespace tavrik
