// Compact plain-text accounts of a stretch of time for the language-model
// features: the apps used and when, a sample of what was on screen, and the
// meetings. The text is bounded twice, by the statements and by a budget of
// user-perceived characters, and is made of whole lines only.

#include "database/TimelineStore.h"

#include "common/CountText.h"
#include "common/DateText.h"
#include "common/Text.h"
#include "database/ActivitySummary.h"
#include "database/Database.h"
#include "database/Records.h"

#include <QHash>

#include <algorithm>

namespace tavrik {

namespace {

constexpr int kSampleRows = 60;
constexpr qsizetype kAppLines = 12;
const QString kEnDash = QStringLiteral("\u2013");
const QString kEmDashSpaced = QStringLiteral(" \u2014 ");

struct Period {
    QDateTime start;
    QDateTime end;
};

Period localDay(const QDateTime& day, const QTimeZone& timeZone)
{
    const QDate date = day.toTimeZone(timeZone).date();
    return Period{date.startOfDay(timeZone), date.addDays(1).startOfDay(timeZone)};
}

// Times as the user reads them, in the forms the screens use: the time of
// day alone (hours and minutes), or with the abbreviated date.
class TimeWriter {
public:
    TimeWriter(const QTimeZone& timeZone, const QLocale& locale)
        : m_timeZone(timeZone)
        , m_locale(locale)
        , m_timeFormat(shortTimeFormat(locale))
    {
    }

    QString shortTime(const QDateTime& moment) const { return m_locale.toString(moment.toTimeZone(m_timeZone).time(), m_timeFormat); }
    QString datedTime(const QDateTime& moment) const { return abbreviatedDateTimeText(moment, m_locale, m_timeZone); }
    bool sameShownTime(const QDateTime& a, const QDateTime& b) const
    {
        return a.toTimeZone(m_timeZone).date() == b.toTimeZone(m_timeZone).date() && shortTime(a) == shortTime(b);
    }

private:
    QTimeZone m_timeZone;
    QLocale m_locale;
    QString m_timeFormat;
};

enum class Style { sample, overview };

QStringList appLines(Connection& reader, const activitysummary::Cut& cut, const TimeWriter& times, Style style)
{
    struct App {
        std::int64_t moments = 0;
        QDateTime firstFrom, firstTo, lastFrom, lastTo;
    };
    QHash<QString, App> byName;
    for (const activitysummary::AppCount& count : activitysummary::appCounts(reader, cut, activitysummary::Sources::all)) {
        App& app = byName[count.appName];
        if (app.moments == 0 || count.firstFrom < app.firstFrom) {
            app.firstFrom = count.firstFrom;
            app.firstTo = count.firstTo;
        }
        if (app.moments == 0 || count.lastFrom > app.lastFrom) {
            app.lastFrom = count.lastFrom;
            app.lastTo = count.lastTo;
        }
        app.moments += count.moments;
    }
    QList<std::pair<QString, App>> apps;
    for (auto it = byName.cbegin(); it != byName.cend(); ++it)
        apps.append({it.key(), it.value()});
    std::sort(apps.begin(), apps.end(), [](const auto& a, const auto& b) {
        return a.second.moments != b.second.moments ? a.second.moments > b.second.moments : a.first < b.first;
    });
    apps.resize(std::min<qsizetype>(apps.size(), kAppLines));

    // Each app's first and last moment lie in the short spans the counts name.
    Statement firstOf = reader.prepare("SELECT MIN(capturedAt) FROM capture INDEXED BY capture_report_on_capturedAt\n"
                                       "WHERE capturedAt >= ? AND capturedAt < ? AND appName = ?");
    Statement lastOf = reader.prepare("SELECT MAX(capturedAt) FROM capture INDEXED BY capture_report_on_capturedAt\n"
                                      "WHERE capturedAt >= ? AND capturedAt < ? AND appName = ?");
    const auto momentIn = [](Statement& statement, const QDateTime& from, const QDateTime& to, const QString& appName) {
        statement.reset();
        statement.bindAll(from, to, appName);
        return statement.step() ? statement.get<std::optional<QDateTime>>(0).value_or(from) : from;
    };
    QStringList lines;
    for (const auto& [appName, app] : apps) {
        const QDateTime first = momentIn(firstOf, app.firstFrom, app.firstTo, appName);
        const QDateTime last = momentIn(lastOf, app.lastFrom, app.lastTo, appName);
        const QString firstText = style == Style::sample ? times.shortTime(first) : times.datedTime(first);
        const QString lastText = times.shortTime(last);
        // A span that starts and ends in the same minute is one time: "09:14", not "09:14–09:14".
        const bool oneTime = times.sameShownTime(first, last);
        lines.append(appName + QStringLiteral(": ") + countText(app.moments, QStringLiteral("moment"), QStringLiteral("moments"))
                     + QStringLiteral(", ") + (oneTime ? firstText : firstText + kEnDash + lastText));
    }
    return lines;
}

// At most kSampleRows captures at an even stride over the period by position
// in time (then row id), so the sample reaches from the first capture to the
// last. Positions are found through the quarter-hour counts: only the
// quarter hours that hold a sampled position are read.
QStringList sampleLines(Connection& reader, const activitysummary::Cut& cut, const TimeWriter& times, Style style)
{
    struct Piece {
        QDateTime from;
        QDateTime to;
        std::int64_t moments = 0;
    };
    QList<Piece> pieces;
    pieces.append({cut.start, cut.headEnd, activitysummary::rawCount(reader, cut.start, cut.headEnd, activitysummary::Sources::all)});
    if (cut.hasSlots()) {
        for (const activitysummary::SlotCount& slot :
             activitysummary::slotCounts(reader, cut.firstSlot, cut.endSlot, activitysummary::Sources::all))
            pieces.append({activitysummary::slotStart(slot.slot), activitysummary::slotStart(slot.slot + 1), slot.moments});
        pieces.append({cut.tailStart, cut.end, activitysummary::rawCount(reader, cut.tailStart, cut.end, activitysummary::Sources::all)});
    }
    std::int64_t count = 0;
    for (const Piece& piece : pieces)
        count += piece.moments;
    if (count == 0)
        return {};
    const std::int64_t stride = std::max<std::int64_t>(1, (count + kSampleRows - 1) / kSampleRows);

    // The ids at the sampled positions, piece by piece, each piece walked in
    // time order only as far as its last sampled position.
    QList<std::int64_t> ids;
    Statement walk = reader.prepare("SELECT id FROM capture INDEXED BY capture_on_capturedAt\n"
                                    "WHERE capturedAt >= ? AND capturedAt < ? ORDER BY capturedAt, id LIMIT -1 OFFSET ?");
    std::int64_t before = 0;
    for (const Piece& piece : pieces) {
        std::int64_t position = (before + stride - 1) / stride * stride;
        before += piece.moments;
        if (position >= before)
            continue;
        walk.reset();
        walk.bindAll(piece.from, piece.to, position - (before - piece.moments));
        std::int64_t at = position;
        while (position < before && ids.size() < kSampleRows && walk.step()) {
            if (at == position) {
                ids.append(walk.get<std::int64_t>(0));
                position += stride;
            }
            ++at;
        }
    }

    // One code point past what a line shows, so the cut at a word knows whether the text goes on.
    Statement row = reader.prepare("SELECT capturedAt, appName, windowTitle, substr(text, 1, 221) AS text FROM capture WHERE id = ?");
    QStringList lines;
    for (const std::int64_t id : ids) {
        row.reset();
        row.bindAll(id);
        if (!row.step())
            continue;
        const QDateTime at = row.get<QDateTime>("capturedAt");
        lines.append(u'[' + (style == Style::sample ? times.shortTime(at) : times.datedTime(at)) + QStringLiteral("] ")
                     + row.get<QString>("appName") + kEmDashSpaced + row.get<QString>("windowTitle") + QStringLiteral(": ")
                     + cutAtWord(row.get<QString>("text"), 220));
    }
    return lines;
}

QStringList meetingLines(Connection& reader, const Period& period, const TimeWriter& times, Style style)
{
    Statement statement = reader.prepare("SELECT * FROM meeting WHERE startedAt >= ? AND startedAt < ? ORDER BY startedAt, id");
    statement.bindAll(period.start, period.end);
    QStringList lines;
    while (statement.step()) {
        const MeetingRecord meeting = readRecord<MeetingRecord>(statement);
        QString line = QStringLiteral("Meeting ")
            + (style == Style::sample ? times.shortTime(meeting.startedAt) : times.datedTime(meeting.startedAt)) + QStringLiteral(": ")
            + meeting.title + kEmDashSpaced + meeting.summary.value_or(QStringLiteral("no summary"));
        if (style == Style::overview && meeting.actionItems && !meeting.actionItems->isEmpty()) {
            QString items = *meeting.actionItems;
            line += QStringLiteral(" Action items: ") + items.replace(u'\n', QStringLiteral("; "));
        }
        lines.append(line);
    }
    return lines;
}

// Whole lines in order until the next one would pass the budget; a shorter
// line after that is not tried.
// The apps of the period, a sample of its captures and its meetings.
QStringList periodLines(Connection& reader, const Period& period, const TimeWriter& times, Style style)
{
    const activitysummary::Cut cut = activitysummary::cut(reader, period.start, period.end);
    return appLines(reader, cut, times, style) + sampleLines(reader, cut, times, style) + meetingLines(reader, period, times, style);
}

QString joinWithinBudget(const QStringList& lines, int maxCharacters)
{
    QString text;
    qsizetype used = 0;
    for (const QString& line : lines) {
        const qsizetype length = graphemeCount(line);
        if (used + length > maxCharacters)
            break;
        text += line;
        text += u'\n';
        used += length + 1;
    }
    return text;
}

} // namespace

QString TimelineStore::periodSample(const QDateTime& day, int maxCharacters, const QTimeZone& timeZone, const QLocale& locale)
{
    const Period period = localDay(day, timeZone);
    const TimeWriter times(timeZone, locale);
    return joinWithinBudget(m_database.read([&](Connection& reader) { return periodLines(reader, period, times, Style::sample); }),
                            maxCharacters);
}

QString TimelineStore::periodOverview(const QDateTime& start, const QDateTime& end, int maxCharacters, const QTimeZone& timeZone,
                                      const QLocale& locale)
{
    const Period period{start, end};
    const TimeWriter times(timeZone, locale);
    return joinWithinBudget(m_database.read([&](Connection& reader) { return periodLines(reader, period, times, Style::overview); }),
                            maxCharacters);
}

bool TimelineStore::hasCaptures(const QDateTime& day, const QTimeZone& timeZone)
{
    const Period period = localDay(day, timeZone);
    return m_database.read([&](Connection& reader) {
        return reader.queryValue<int>("SELECT 1 FROM capture WHERE capturedAt >= ? AND capturedAt < ? LIMIT 1", period.start, period.end)
            .has_value();
    });
}

QList<AppWindow> TimelineStore::periodWindows(const QDateTime& start, const QDateTime& end, int limit)
{
    return m_database.read([&](Connection& reader) {
        Statement statement = reader.prepare(
            "SELECT appName, windowTitle FROM capture WHERE capturedAt >= ? AND capturedAt < ? AND source != 'clipboard' "
            "GROUP BY appName, windowTitle ORDER BY MIN(capturedAt), MIN(id) LIMIT ?");
        statement.bindAll(start, end, std::int64_t(limit));
        QList<AppWindow> windows;
        while (statement.step())
            windows.append({statement.get<QString>(0), statement.get<QString>(1)});
        return windows;
    });
}

} // namespace tavrik
