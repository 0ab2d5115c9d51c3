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

namespace {

// A window title for a chip: at most 40 user-perceived characters, and a
// longer one ends after its last whole word, with an ellipsis, so the chip
// neither runs on nor stops mid-word without a sign.
QString chipTitle(const QString& title)
{
    constexpr qsizetype kMost = 40;
    if (graphemeCount(title) <= kMost)
        return title;
    QString cut = graphemePrefix(title, kMost - 1);
    const bool atWordEnd = isWhiteSpace(title.at(cut.size()).unicode());
    if (!atWordEnd) {
        qsizetype space = cut.size() - 1;
        while (space > 0 && !isWhiteSpace(cut.at(space).unicode()))
            --space;
        if (space > 0)
            cut.truncate(space);
    }
    // No dangling separator before the ellipsis.
    static const QString kSeparators = QStringLiteral(" \t-\u2013\u2014,;:\u00B7|/");
    while (!cut.isEmpty() && kSeparators.contains(cut.back()))
        cut.chop(1);
    return cut + u'\u2026';
}

} // namespace

QString sourceChipText(const SearchHit& hit, const Calendar& calendar, const QLocale& locale)
{
    const QString name = hit.windowTitle.isEmpty() ? hit.appName : chipTitle(hit.windowTitle);
    return name + QStringLiteral(u" \u00B7 ") + shortTimeText(hit.capturedAt, calendar, locale);
}

QString sourceAccessibleLabel(int index, const SearchHit& hit, const Calendar& calendar, const QLocale& locale)
{
    return QStringLiteral("Source %1: %2, %3").arg(QString::number(index), hit.appName, shortTimeText(hit.capturedAt, calendar, locale));
}

} // namespace tavrik
