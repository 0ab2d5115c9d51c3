#include "insights/ProjectContext.h"

#include "common/Text.h"
#include "database/CaptureStore.h"
#include "database/Database.h"
#include "database/ErrorStore.h"
#include "database/SearchFilter.h"
#include "database/Statement.h"
#include "insights/ErrorMemory.h"

#include <QHash>
#include <QLocale>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <map>

namespace tavrik {

namespace {

constexpr int kMeetingHits = 20;
constexpr int kErrorRows = 50;

struct Tally {
    QString detail;
    double seconds = 0;
};

int roundedMinutes(double seconds)
{
    return int(std::lround(seconds / 60.0));
}

// The time from a moment to the next stored one, whatever its app.
double credit(const QList<ProjectContext::Moment>& moments, qsizetype i)
{
    if (i + 1 >= moments.size())
        return ProjectContext::kLastCredit;
    const double gap = double(moments[i].at.msecsTo(moments[i + 1].at)) / 1000.0;
    return std::clamp(gap, 0.0, ProjectContext::kMaxCredit);
}

void add(QHash<QString, Tally>& map, const QString& key, const QString& detail, double seconds)
{
    auto it = map.find(key);
    if (it == map.end())
        it = map.insert(key, {detail, 0});
    it->seconds += seconds;
}

QList<ProjectContext::Item> topItems(const QHash<QString, Tally>& map, int limit)
{
    std::vector<std::pair<QString, Tally>> entries;
    entries.reserve(size_t(map.size()));
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        entries.emplace_back(it.key(), it.value());
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.second.seconds > b.second.seconds; });
    QList<ProjectContext::Item> items;
    for (size_t i = 0; i < entries.size() && i < size_t(limit); ++i)
        items.append({graphemePrefix(entries[i].first, ProjectContext::kTitleLength), entries[i].second.detail,
                      std::max(1, roundedMinutes(entries[i].second.seconds))});
    return items;
}

struct Span {
    QDateTime start;
    QDateTime end;
};

} // namespace

bool ProjectContext::operator==(const ProjectContext& other) const
{
    return name == other.name && minutes == other.minutes && days == other.days && windows == other.windows && pages == other.pages
        && meetings == other.meetings && openErrors == other.openErrors;
}

QString ProjectContext::folderName(const QString& path)
{
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(u'/'))
        trimmed.chop(1);
    if (trimmed == u"/")
        return trimmed;
    return trimmed.mid(trimmed.lastIndexOf(u'/') + 1);
}

QStringList ProjectContext::terms(const QString& path)
{
    const QString name = folderName(path);
    if (graphemeCount(name) < 3)
        return {};
    const QString lower = name.toLower();
    QStringList result{lower};
    const auto variant = [&](QChar from, QChar to) {
        const QString v = QString(lower).replace(from, to);
        if (!result.contains(v))
            result.append(v);
    };
    variant(u'-', u' ');
    variant(u'_', u' ');
    variant(u'-', u'_');
    variant(u'_', u'-');
    return result;
}

bool ProjectContext::matches(const Moment& moment, const QStringList& terms)
{
    // The terms are lower-case already; comparing without regard to case
    // spares a lower-cased copy of every title and address of the period.
    return std::any_of(terms.begin(), terms.end(), [&](const QString& term) {
        return moment.title.contains(term, Qt::CaseInsensitive) || (moment.url && moment.url->contains(term, Qt::CaseInsensitive));
    });
}

QList<ProjectContext::Moment> ProjectContext::moments(Connection& reader, const QDateTime& since)
{
    QList<Moment> result;
    Statement statement = reader.prepare("SELECT capturedAt, bundleID, appName, windowTitle, url FROM capture\n"
                                         "WHERE capturedAt >= ? AND source != 'clipboard' AND displayID = 0 ORDER BY capturedAt");
    statement.bindAll(since);
    while (statement.step())
        result.append({statement.get<QDateTime>(0), statement.get<QString>(1), statement.get<QString>(2), statement.get<QString>(3),
                       statement.get<std::optional<QString>>(4)});
    return result;
}

ProjectContext ProjectContext::build(const QString& path, int days, const QDateTime& now, Database& database)
{
    const QStringList projectTerms = terms(path);
    const QString name = folderName(path);
    const QDateTime since = now.addSecs(-86'400 * qint64(std::clamp(days, 1, kMaxDays)));
    if (projectTerms.isEmpty()) {
        ProjectContext empty;
        empty.name = name;
        empty.since = since;
        return empty;
    }
    const QList<Moment> found = database.read([&](Connection& reader) { return moments(reader, since); });

    QStringList meetings;
    try {
        SearchFilter filter;
        filter.bounds = SearchFilter::Bounds{since, now};
        for (const SearchHit& hit : database.captures().searchTranscripts(projectTerms.first(), filter, kMeetingHits)) {
            const QString meeting = hit.windowTitle + QStringLiteral(" (") + dayLabel(hit.capturedAt) + QLatin1Char(')');
            if (!meetings.contains(meeting) && meetings.size() < kMeetings)
                meetings.append(meeting);
        }
    } catch (const std::exception&) {
        meetings.clear();
    }

    QStringList openErrors;
    try {
        for (const SeenErrorRecord& error : database.errors().seenErrors(QString(), kErrorRows)) {
            if (error.isOpen && error.lastSeenAt >= since && openErrors.size() < kOpenErrors)
                openErrors.append(error.message);
        }
    } catch (const std::exception&) {
        openErrors.clear();
    }
    return compute(name, projectTerms, since, found, meetings, openErrors);
}

ProjectContext ProjectContext::compute(const QString& name, const QStringList& terms, const QDateTime& since, const QList<Moment>& moments,
                                       const QStringList& meetings, const QStringList& openErrors)
{
    ProjectContext context;
    context.name = name;
    context.since = since;
    context.meetings = meetings;
    context.openErrors = openErrors;

    double total = 0;
    // Label -> (the day's date, seconds): days are ordered by the date kept
    // here, never by reading a label back.
    QHash<QString, std::pair<QDate, double>> days;
    QHash<QString, Tally> windows;
    QHash<QString, Tally> pages;
    QList<Span> spans;
    std::vector<bool> matched(size_t(moments.size()), false);
    QDate labelDate;
    QString label;

    for (qsizetype i = 0; i < moments.size(); ++i) {
        const Moment& moment = moments[i];
        if (!matches(moment, terms))
            continue;
        matched[size_t(i)] = true;
        const double c = credit(moments, i);
        // Moments come in time order: a label is made once per day.
        const QDate date = moment.at.toLocalTime().date();
        if (date != labelDate) {
            labelDate = date;
            label = dayLabel(moment.at);
        }
        auto day = days.find(label);
        if (day == days.end())
            day = days.insert(label, {date, 0});
        day->second += c;
        add(windows, moment.title.isEmpty() ? moment.appName : moment.title, moment.appName, c);
        if (!spans.isEmpty() && spans.last().end.secsTo(moment.at) < kSpanGapSeconds)
            spans.last().end = moment.at;
        else
            spans.append({moment.at, moment.at});
        total += c;
        context.lastWorked = moment.at;
    }

    const QSet<QString>& browsers = ErrorMemory::browsers();
    // Moments and spans are both in time order, so a span that ended before
    // a moment's margin never matters again.
    qsizetype firstSpan = 0;
    QHash<QString, QString> hosts; // address -> host, empty when none
    for (qsizetype i = 0; i < moments.size(); ++i) {
        const Moment& moment = moments[i];
        if (matched[size_t(i)] || !browsers.contains(moment.bundleID))
            continue;
        while (firstSpan < spans.size() && spans[firstSpan].end.addSecs(kPageMarginSeconds) < moment.at)
            ++firstSpan;
        // Later spans start later still: the first one left decides.
        const bool nearWork = firstSpan < spans.size() && spans[firstSpan].start.addSecs(-kPageMarginSeconds) <= moment.at;
        if (!nearWork || !moment.url || moment.url->isEmpty())
            continue;
        // A page is read over many moments: each address is parsed once.
        auto known = hosts.constFind(*moment.url);
        if (known == hosts.constEnd()) {
            QString address = *moment.url;
            if (!address.startsWith(u"http"))
                address.prepend(QStringLiteral("https://"));
            const QUrl url(address);
            known = hosts.insert(*moment.url, url.isValid() ? url.host(QUrl::FullyEncoded) : QString());
        }
        const QString& host = *known;
        if (host.isEmpty())
            continue;
        if (host.contains(u"localhost") || host.startsWith(u"127."))
            continue;
        add(pages, moment.title.isEmpty() ? host : moment.title, QString(host).remove(QStringLiteral("www.")), credit(moments, i));
    }

    std::vector<std::pair<QDate, Day>> dayList;
    for (auto it = days.constBegin(); it != days.constEnd(); ++it) {
        const int m = roundedMinutes(it->second);
        if (m >= 1)
            dayList.push_back({it->first, {it.key(), m}});
    }
    std::sort(dayList.begin(), dayList.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& entry : dayList)
        context.days.append(entry.second);
    context.minutes = roundedMinutes(total);
    context.windows = topItems(windows, kWindows);
    context.pages = topItems(pages, kPages);
    return context;
}

QString ProjectContext::minutesText(int minutes)
{
    if (minutes > 59)
        return QString::number(minutes / 60) + QStringLiteral(" h ") + QStringLiteral("%1").arg(minutes % 60, 2, 10, QLatin1Char('0'))
            + QStringLiteral(" min");
    return QString::number(minutes) + QStringLiteral(" min");
}

QString ProjectContext::dayLabel(const QDateTime& at)
{
    return QLocale().toString(at.toLocalTime().date(), QStringLiteral("MMM d, yyyy"));
}

QString ProjectContext::text() const
{
    if (minutes < 1)
        return QStringLiteral("Tavrik saw no work on ") + name + QStringLiteral(" since ") + dayLabel(since) + QLatin1Char('.');
    QString first = QStringLiteral("Work on ") + name + QStringLiteral(" since ") + dayLabel(since) + QStringLiteral(": ")
        + minutesText(minutes) + QStringLiteral(" on screen over ") + QString::number(days.size()) + QStringLiteral(" day");
    if (days.size() != 1)
        first += QLatin1Char('s');
    if (lastWorked)
        first += QStringLiteral(", last ") + dayLabel(*lastWorked) + QLatin1Char(' ')
            + QLocale().toString(lastWorked->toLocalTime().time(), QLocale::ShortFormat);
    QStringList lines{first};
    if (!windows.isEmpty()) {
        QStringList parts;
        for (const Item& item : windows)
            parts.append(item.title + QStringLiteral(" (") + item.detail + QStringLiteral(", ") + minutesText(item.minutes) + QLatin1Char(')'));
        lines.append(QStringLiteral("Windows: ") + parts.join(QStringLiteral("; ")));
    }
    if (!pages.isEmpty()) {
        QStringList parts;
        for (const Item& item : pages)
            parts.append(item.title + QStringLiteral(" (") + item.detail + QLatin1Char(')'));
        lines.append(QStringLiteral("Read during that work: ") + parts.join(QStringLiteral("; ")));
    }
    if (!meetings.isEmpty())
        lines.append(QStringLiteral("Meetings that mention it: ") + meetings.join(QStringLiteral("; ")));
    if (!openErrors.isEmpty())
        lines.append(QStringLiteral("Errors still open: ") + openErrors.join(QStringLiteral(" | ")));
    return lines.join(QLatin1Char('\n'));
}

} // namespace tavrik
