// Compact plain-text accounts of a stretch of time for the language-model
// features: the apps used and when, a sample of what was on screen, and the
// meetings. The text is bounded twice, by the statements and by a budget of
// user-perceived characters, and is made of whole lines only.

#include "database/TimelineStore.h"

#include "common/Text.h"
#include "database/Database.h"
#include "database/Records.h"

namespace tavrik {

namespace {

constexpr int kSampleRows = 60;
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

// Times as the user reads them: the time of day alone, or with the date.
class TimeWriter {
public:
    TimeWriter(const QTimeZone& timeZone, const QLocale& locale)
        : m_timeZone(timeZone)
        , m_locale(locale)
    {
    }

    QString shortTime(const QDateTime& moment) const
    {
        return m_locale.toString(moment.toTimeZone(m_timeZone).time(), QLocale::ShortFormat);
    }
    QString datedTime(const QDateTime& moment) const
    {
        const QDateTime local = moment.toTimeZone(m_timeZone);
        return m_locale.toString(local.date(), QLocale::ShortFormat) + u' ' + m_locale.toString(local.time(), QLocale::ShortFormat);
    }

private:
    QTimeZone m_timeZone;
    QLocale m_locale;
};

enum class Style { sample, overview };

QStringList appLines(Connection& reader, const Period& period, const TimeWriter& times, Style style)
{
    Statement statement = reader.prepare("SELECT appName, COUNT(*) AS n, MIN(capturedAt) AS first, MAX(capturedAt) AS last\n"
                                         "FROM capture WHERE capturedAt >= ? AND capturedAt < ? GROUP BY appName ORDER BY n DESC LIMIT 12");
    statement.bindAll(period.start, period.end);
    QStringList lines;
    while (statement.step()) {
        const QDateTime first = statement.get<QDateTime>("first");
        const QString firstText = style == Style::sample ? times.shortTime(first) : times.datedTime(first);
        lines.append(statement.get<QString>("appName") + QStringLiteral(": ") + QString::number(statement.get<std::int64_t>("n"))
                     + QStringLiteral(" moments, ") + firstText + kEnDash + times.shortTime(statement.get<QDateTime>("last")));
    }
    return lines;
}

// At most kSampleRows captures at an even stride over the period by position
// in time, so the sample reaches from the first capture to the last.
QStringList sampleLines(Connection& reader, const Period& period, const TimeWriter& times, Style style)
{
    const std::int64_t count =
        reader.queryValue<std::int64_t>("SELECT COUNT(*) FROM capture WHERE capturedAt >= ? AND capturedAt < ?", period.start, period.end)
            .value_or(0);
    if (count == 0)
        return {};
    const std::int64_t stride = std::max<std::int64_t>(1, (count + kSampleRows - 1) / kSampleRows);
    Statement statement = reader.prepare("WITH ordered AS (\n"
                                         "  SELECT id, ROW_NUMBER() OVER (ORDER BY capturedAt, id) - 1 AS position\n"
                                         "  FROM capture WHERE capturedAt >= ? AND capturedAt < ?)\n"
                                         "SELECT capture.capturedAt AS capturedAt, capture.appName AS appName, "
                                         "capture.windowTitle AS windowTitle, substr(capture.text, 1, 220) AS text\n"
                                         "FROM ordered JOIN capture ON capture.id = ordered.id\n"
                                         "WHERE ordered.position % ? = 0\n"
                                         "ORDER BY capture.capturedAt, capture.id LIMIT 60");
    statement.bindAll(period.start, period.end, stride);

    QStringList lines;
    while (statement.step()) {
        const QDateTime at = statement.get<QDateTime>("capturedAt");
        lines.append(u'[' + (style == Style::sample ? times.shortTime(at) : times.datedTime(at)) + QStringLiteral("] ")
                     + statement.get<QString>("appName") + kEmDashSpaced + statement.get<QString>("windowTitle") + QStringLiteral(": ")
                     + statement.get<QString>("text"));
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
    return appLines(reader, period, times, style) + sampleLines(reader, period, times, style) + meetingLines(reader, period, times, style);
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

} // namespace tavrik
