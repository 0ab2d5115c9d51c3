#include "ui/pages/LifeText.h"

#include "common/CountText.h"
#include "common/Text.h"
#include "database/Records.h"

#include <QStringList>

#include <algorithm>

namespace tavrik {

namespace {

// The first run of the summary between dots that is not empty (a run of
// spaces counts), trimmed, with its dot back; empty for "" and "...".
QString firstSentence(const QString& summary)
{
    // A run of blanks between dots is no sentence: "  . Text." starts at "Text".
    for (const QStringView run : QStringView(summary).tokenize(u'.', Qt::SkipEmptyParts)) {
        const QStringView sentence = trimmedWhiteSpace(run);
        if (!sentence.isEmpty())
            return sentence.toString() + u'.';
    }
    return {};
}

} // namespace

QString dayReportHeadline(const DigestRecord& digest)
{
    const QString sentence = firstSentence(digest.summary);
    const QString headline = trimmedWhiteSpace(digest.headline).toString();
    if (headline.isEmpty())
        return sentence;
    const qsizetype length = graphemeCount(sentence);
    if (length < 12 || length > 180)
        return headline;
    return headline + (headline.endsWith(u'.') ? QStringLiteral(" ") : QStringLiteral(". ")) + sentence;
}

QString upcomingDayText(const QDateTime& start, const QDateTime& now, const Calendar& calendar, const QLocale& locale)
{
    if (start < now)
        return QStringLiteral("Now");
    const QDate day = calendar.dateOf(start);
    const QDate today = calendar.dateOf(now);
    if (day == today)
        return QStringLiteral("Today");
    if (day == today.addDays(1))
        return QStringLiteral("Tomorrow");
    return locale.dayName(day.dayOfWeek(), QLocale::LongFormat);
}

QString meetingDetail(const MeetingRecord& meeting)
{
    QStringList pieces;

    QStringList names;
    for (const QString& name : meeting.speakerNameMap())
        if (!name.isEmpty() && !names.contains(name))
            names.append(name);
    // By Unicode scalar, not UTF-16 unit, so a name past U+FFFF sorts after "Ａ" (U+FF21).
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return a.toStdU32String() < b.toStdU32String(); });
    if (!names.isEmpty())
        pieces.append(names.mid(0, 4).join(QStringLiteral(", ")));

    qsizetype actions = 0;
    for (const QStringView line : QStringView(meeting.actionItems.value_or(QString())).tokenize(u'\n'))
        if (!trimmedWhiteSpace(line).isEmpty())
            ++actions;
    if (actions > 0)
        pieces.append(countText(actions, QStringLiteral("action item"), QStringLiteral("action items")));

    if (meeting.summary && !meeting.summary->isEmpty())
        pieces.append(*meeting.summary);

    return pieces.join(QStringLiteral(" \u00B7 "));
}

} // namespace tavrik
