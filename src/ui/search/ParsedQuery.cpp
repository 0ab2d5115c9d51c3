#include "ui/search/ParsedQuery.h"

#include "common/Text.h"
#include "database/FtsQuery.h"

#include <algorithm>
#include <limits>

namespace tavrik {

namespace {

// The text after its first `count` characters.
QString withoutCharacters(const QString& text, qsizetype count)
{
    return text.sliced(graphemePrefix(text, count).size());
}

// `keyword` is ASCII, so its length in code units is its length in
// characters; comparing whole characters keeps "app:" followed by a
// combining mark from counting as the keyword.
bool startsWithKeyword(const QString& lowered, QStringView keyword)
{
    return lowered.startsWith(keyword) && graphemePrefix(lowered, keyword.size()).size() == keyword.size();
}

// Sets the field an is: kind names; false for a kind that is not listed.
bool applyKind(ParsedQuery& query, QStringView kind)
{
    if (kind == u"clipboard" || kind == u"copied")
        query.source = TextSource::clipboard;
    else if (kind == u"ocr")
        query.source = TextSource::ocr;
    else if (kind == u"ax" || kind == u"text")
        query.source = TextSource::accessibility;
    else if (kind == u"pinned" || kind == u"pin")
        query.pinnedOnly = true;
    else if (kind == u"noted" || kind == u"note" || kind == u"notes" || kind == u"remembered")
        query.notedOnly = true;
    else if (kind == u"meeting" || kind == u"meetings" || kind == u"said")
        query.meetingsOnly = true;
    else
        return false;
    return true;
}

// A whole decimal number of ASCII digits with an optional leading plus sign;
// nothing when it does not fit 64 bits.
std::optional<qint64> wholeNumber(QStringView piece)
{
    if (piece.startsWith(u'+'))
        piece = piece.sliced(1);
    if (piece.isEmpty())
        return std::nullopt;
    qint64 value = 0;
    for (const QChar c : piece) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c.unicode() - u'0';
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

bool fitsInt(qint64 value)
{
    return value <= std::numeric_limits<int>::max();
}

// "M-D" of the current year or "Y-M-D"; pieces that are not numbers are
// skipped, so "3-x-5" is 5 March.
std::optional<QDate> numericDay(QStringView value, int currentYear)
{
    QList<qint64> numbers;
    for (const QStringView piece : value.split(u'-', Qt::SkipEmptyParts)) {
        if (const std::optional<qint64> number = wholeNumber(piece))
            numbers.append(*number);
    }
    qint64 year = currentYear;
    if (numbers.size() == 3)
        year = numbers.takeFirst();
    else if (numbers.size() != 2)
        return std::nullopt;
    if (!fitsInt(year) || !fitsInt(numbers[0]) || !fitsInt(numbers[1]))
        return std::nullopt;
    // No rolling over: 2024-02-30 names no day.
    const QDate day(static_cast<int>(year), static_cast<int>(numbers[0]), static_cast<int>(numbers[1]));
    if (!day.isValid())
        return std::nullopt;
    return day;
}

} // namespace

bool ParsedQuery::hasFilters() const
{
    return app || !titleTerms.isEmpty() || after || before || source || pinnedOnly || notedOnly || meetingsOnly;
}

QStringList ParsedQuery::tokenize(const QString& text)
{
    return FtsQuery::tokenize(text);
}

ParsedQuery ParsedQuery::parse(const QString& text, const QDateTime& now, const Calendar& calendar)
{
    ParsedQuery query;
    QStringList words;
    for (const QString& token : tokenize(text)) {
        // Keywords in any case; values keep the case typed.
        const QString lowered = token.toLower();
        if (startsWithKeyword(lowered, u"app:") && graphemeCount(token) >= 5) {
            query.app = withoutCharacters(token, 4);
            continue;
        }
        if (startsWithKeyword(lowered, u"title:") && graphemeCount(token) >= 7) {
            query.titleTerms.append(withoutCharacters(token, 6));
            continue;
        }
        if (startsWithKeyword(lowered, u"after:")) {
            if (const auto range = dayRange(withoutCharacters(token, 6), now, calendar)) {
                query.after = range->lowerBound;
                continue;
            }
        }
        if (startsWithKeyword(lowered, u"before:")) {
            if (const auto range = dayRange(withoutCharacters(token, 7), now, calendar)) {
                query.before = range->upperBound;
                continue;
            }
        }
        if (startsWithKeyword(lowered, u"is:") && applyKind(query, withoutCharacters(lowered, 3)))
            continue;
        words.append(token);
    }
    query.text = words.join(u' ');
    return query;
}

std::optional<TimeRange> ParsedQuery::dayRange(QStringView value, const QDateTime& now, const Calendar& calendar)
{
    const QString lowered = value.toString().toLower();
    // A decomposed "ü" names the same day as a composed one.
    const QString composed = lowered.normalized(QString::NormalizationForm_C);
    const QDateTime startOfToday = calendar.startOfDay(now);
    if (composed == u"today" || composed == u"bug\u00fcn")
        return tavrik::dayRange(0, calendar, startOfToday);
    if (composed == u"yesterday" || composed == u"d\u00fcn")
        return tavrik::dayRange(-1, calendar, startOfToday);
    // Quotes around a phrase ("last week") reach the period parser as typed;
    // it looks for its phrases anywhere in the text.
    if (const std::optional<TimeRange> period = parseTimeRange(lowered, now, calendar))
        return period;
    const std::optional<QDate> day = numericDay(lowered, calendar.dateOf(now).year());
    if (!day)
        return std::nullopt;
    const TimeRange range{calendar.startOfDay(*day), calendar.startOfDay(day->addDays(1)).addSecs(-1)};
    if (!range.lowerBound.isValid() || !range.upperBound.isValid())
        return std::nullopt;
    return range;
}

SearchFilter ParsedQuery::filter(const SearchFilter& chips, const QList<AppEntry>& apps, const QDateTime& now) const
{
    SearchFilter result = chips;
    if (app) {
        const QString name = app->toLower();
        const auto match = std::find_if(apps.cbegin(), apps.cend(), [&](const AppEntry& entry) {
            return entry.appName.toLower().startsWith(name) || entry.bundleID.toLower().contains(name);
        });
        if (match != apps.cend())
            result.bundleID = match->bundleID;
    }
    if (after || before) {
        const QDateTime distantPast(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
        const QDateTime lower = std::max(chips.bounds ? chips.bounds->lower : distantPast, after.value_or(distantPast));
        const QDateTime upper = std::min(chips.bounds ? chips.bounds->upper : now, before.value_or(now));
        // A typed period that misses the chips' period finds nothing: the
        // empty range is kept rather than falling back to all of the chips'.
        result.bounds = SearchFilter::Bounds{lower, upper};
    }
    result.titleTerms = titleTerms;
    result.source = source;
    result.pinnedOnly = pinnedOnly;
    result.notedOnly = notedOnly;
    return result;
}

} // namespace tavrik
