// What one agent run reads: the window it looks back over, the material of
// its event rendered as one plain-text log, the period text and the count
// shown as "Read memories". Read-only; a failed read counts as empty.
#include "agents/WorkflowRunner.h"

#include "common/Calendar.h"
#include "common/Clock.h"
#include "common/CountText.h"
#include "common/DateText.h"
#include "common/Log.h"
#include "common/Text.h"
#include "database/CaptureStore.h"
#include "database/Database.h"
#include "database/MeetingStore.h"
#include "database/SearchFilter.h"
#include "database/SearchHit.h"
#include "database/TimelineStore.h"
#include "insights/ActivityFacts.h"
#include "insights/TimeReport.h"

#include <exception>
#include <type_traits>

namespace tavrik {
namespace {

using namespace Qt::Literals::StringLiterals;

constexpr qsizetype kTranscriptLimit = 14000; // user-perceived characters
constexpr int kMeetingOverviewLimit = 3000;
constexpr int kScheduleOverviewLimit = 9000;
constexpr qsizetype kCaptureTextLimit = 500;
constexpr std::int64_t kWatchedCaptures = 40;
constexpr std::int64_t kWatchedLines = 20;
constexpr std::int64_t kAppCaptures = 30;
constexpr qsizetype kTimeOnScreenApps = 10;

// Runs one read; a failure is logged and reads as `fallback`.
template <class F, class T = std::invoke_result_t<F>>
T readOr(F&& read, T fallback = T())
{
    try {
        return read();
    } catch (const std::exception& error) {
        qCWarning(lcApp) << "Agent context read failed:" << error.what();
        return fallback;
    }
}

qint64 lookbackSeconds(const WorkflowRecord& agent)
{
    if (agent.lookbackHours >= 1)
        return qint64(agent.lookbackHours) * 3600;
    switch (triggerKindOf(agent)) {
    case AgentTriggerKind::watched:
        return 720 * 3600;
    case AgentTriggerKind::dayStarted:
    case AgentTriggerKind::appOpened:
        return 24 * 3600;
    case AgentTriggerKind::schedule:
    case AgentTriggerKind::meetingEnded:
        break;
    }
    switch (agent.schedule) {
    case WorkflowRecord::Schedule::hourly:
        return 3600;
    case WorkflowRecord::Schedule::daily:
        return 86400;
    case WorkflowRecord::Schedule::weekly:
        return 604800;
    }
    return 86400;
}

SearchFilter windowFilter(const QDateTime& from, const QDateTime& to, std::optional<QString> bundleID = std::nullopt)
{
    SearchFilter filter;
    filter.range = DateRange::all;
    filter.bounds = SearchFilter::Bounds{from, to};
    filter.bundleID = std::move(bundleID);
    return filter;
}

QString withoutMatchMarks(QString snippet)
{
    snippet.remove(SearchHit::kMatchStart);
    snippet.remove(SearchHit::kMatchEnd);
    return snippet;
}

qsizetype momentLines(const QString& log)
{
    qsizetype count = 0;
    for (const QStringView line : QStringView(log).split(u'\n', Qt::SkipEmptyParts)) {
        if (line.startsWith(u'['))
            ++count;
    }
    return count;
}

} // namespace

AgentRunContext WorkflowRunner::runContext(const WorkflowRecord& agent, const AgentEvent& event, const QDateTime& now) const
{
    Database& database = *m_database;
    AgentRunContext context;
    context.from = now.addSecs(-lookbackSeconds(agent));
    context.to = now;

    switch (event.kind) {
    case AgentEvent::Kind::meetingEnded: {
        const std::optional<MeetingRecord> meeting =
            readOr([&] { return database.meetings().meeting(event.meetingID); }, std::optional<MeetingRecord>());
        if (!meeting)
            return context; // nothing to read: empty log, period and summary
        context.from = meeting->startedAt;
        context.to = meeting->endedAt.value_or(now);
        context.period = periodText(context.from, context.to);

        const QMap<QString, QString> names = meeting->speakerNameMap();
        const QList<TranscriptSegment> lines = readOr([&] { return database.meetings().transcript(event.meetingID); });
        QStringList rendered;
        rendered.reserve(lines.size());
        for (const TranscriptSegment& line : lines) {
            const QString time = m_services.locale.toString(line.at.toTimeZone(m_services.timeZone).time(), QLocale::ShortFormat);
            rendered.append(u'[' + time + u"] "_s + MeetingRecord::speakerDisplayName(line.speaker, names) + u": "_s + line.text);
        }
        context.log =
            u"Meeting “"_s + meeting->title + u"”, "_s + context.period + u'\n' + graphemePrefix(rendered.join(u'\n'), kTranscriptLimit);
        const QString overview = readOr([&] {
            return database.timeline().periodOverview(context.from, context.to, kMeetingOverviewLimit, m_services.timeZone,
                                                      m_services.locale);
        });
        if (!overview.isEmpty())
            context.log += u"\n\nOn screen during the meeting:\n"_s + overview;
        context.summary = QString::number(lines.size()) + u" transcript lines"_s;
        return context;
    }
    case AgentEvent::Kind::watched: {
        const SearchFilter filter = windowFilter(context.from, context.to);
        // searchCaptures finds nothing for a term that makes no full-text query.
        const QList<SearchHit> captures = readOr([&] { return database.captures().searchCaptures(event.term, filter, kWatchedCaptures); });
        const QList<SearchHit> lines = readOr([&] { return database.captures().searchTranscripts(event.term, filter, kWatchedLines); });
        QStringList entries;
        entries.reserve(captures.size() + lines.size());
        for (const SearchHit& hit : captures)
            entries.append(watchedEntry(hit));
        for (const SearchHit& hit : lines) {
            entries.append(u'[' + abbreviatedDateTimeText(hit.capturedAt, m_services.locale, m_services.timeZone) + u"] Meeting: "_s
                           + withoutMatchMarks(hit.snippet));
        }
        context.log = u"Everything about “"_s + event.term + u"”:\n"_s + entries.join(u"\n\n"_s);
        context.summary = countText(entries.size(), u"moment"_s, u"moments"_s) + countNoun(entries.size(), u" mentions “"_s, u" mention “"_s) + event.term + u"”"_s;
        break;
    }
    case AgentEvent::Kind::appOpened: {
        const SearchFilter filter = windowFilter(context.from, context.to, event.bundleID);
        const QList<SearchHit> captures = readOr([&] { return database.captures().recentCaptures(filter, kAppCaptures); });
        QStringList entries;
        entries.reserve(captures.size());
        for (const SearchHit& hit : captures)
            entries.append(appEntry(hit));
        context.log = u"Earlier in "_s + event.name + u":\n"_s + entries.join(u"\n\n"_s);
        context.summary = countText(entries.size(), u"moment"_s, u"moments"_s) + u" in "_s + event.name;
        break;
    }
    case AgentEvent::Kind::schedule:
    case AgentEvent::Kind::dayStarted: {
        context.log = readOr([&] {
            return database.timeline().periodOverview(context.from, context.to, kScheduleOverviewLimit, m_services.timeZone,
                                                      m_services.locale);
        });
        const Clock& clock = m_services.clock ? *m_services.clock : Clock::system();
        const Calendar calendar{m_services.timeZone, m_services.locale.firstDayOfWeek()};
        if (const std::optional<QString> facts = ActivityFacts::forQuestion(agent.prompt, std::pair{context.from, context.to}, database,
                                                                            clock, calendar, m_services.locale)) {
            context.log += u"\n\n"_s + *facts;
        } else {
            const TimeReport report = readOr([&] {
                return database.read(
                    [&](Connection& reader) { return TimeReport::build(reader, context.from, context.to, m_services.timeZone); });
            });
            if (const QString line = timeOnScreen(report); !line.isEmpty())
                context.log += u"\n\n"_s + line;
        }
        context.summary = countText(momentLines(context.log), u"moment"_s, u"moments"_s);
        break;
    }
    }
    context.period = periodText(context.from, context.to);
    return context;
}

QString WorkflowRunner::timeOnScreen(const TimeReport& report)
{
    QStringList apps;
    for (const TimeReport::AppTotal& app : report.apps.first(std::min(report.apps.size(), kTimeOnScreenApps)))
        apps.append(app.appName + u' ' + TimeReport::formatDuration(app.seconds));
    return apps.isEmpty() ? QString() : u"Time on screen: "_s + apps.join(u", "_s);
}

QString WorkflowRunner::periodText(const QDateTime& from, const QDateTime& to) const
{
    return abbreviatedDateTimeText(from, m_services.locale, m_services.timeZone) + u" – "_s
        + abbreviatedDateTimeText(to, m_services.locale, m_services.timeZone);
}

QString WorkflowRunner::watchedEntry(const SearchHit& hit) const
{
    return u'[' + abbreviatedDateTimeText(hit.capturedAt, m_services.locale, m_services.timeZone) + u"] "_s + hit.appName + u" — "_s
        + hit.windowTitle + u'\n'
        + graphemePrefix(readOr([&] { return m_database->captures().captureText(hit.id); }).value_or(QString()), kCaptureTextLimit);
}

QString WorkflowRunner::appEntry(const SearchHit& hit) const
{
    return u'[' + abbreviatedDateTimeText(hit.capturedAt, m_services.locale, m_services.timeZone) + u"] "_s + hit.windowTitle + u'\n'
        + graphemePrefix(readOr([&] { return m_database->captures().captureText(hit.id); }).value_or(QString()), kCaptureTextLimit);
}

} // namespace tavrik
