#include "insights/FirstHour.h"

#include "common/CountText.h"
#include "common/Clock.h"
#include "database/CaptureStore.h"
#include "database/Connection.h"
#include "database/Database.h"
#include "database/SearchFilter.h"
#include "insights/TimeReport.h"
#include "platform/identity/AppIdentity.h"

#include <QHash>
#include <QUrl>

#include <algorithm>

namespace tavrik {

namespace {

constexpr qint64 kMinimumAge = 3600;
constexpr qint64 kMaximumAge = 259'200; // 72 h
constexpr qint64 kWindow = 4500; // 75 min
constexpr double kMinimumSeconds = 600;
constexpr qint64 kCheckInterval = 300;

QStringList topSites(Database& database, const QDateTime& from, const QDateTime& to)
{
    QList<SearchHit> hits;
    try {
        SearchFilter filter;
        filter.bounds = SearchFilter::Bounds{from, to};
        hits = database.captures().recentCaptures(filter, 400);
    } catch (const std::exception&) {
        return {}; // a failed listing only leaves the sites out
    }
    QHash<QString, int> counts;
    for (const SearchHit& hit : hits) {
        if (!hit.url)
            continue;
        const QString text = hit.url->startsWith(QLatin1String("http")) ? *hit.url : QStringLiteral("https://") + *hit.url;
        const QUrl url(text);
        if (!url.isValid())
            continue;
        QString host = url.host(QUrl::FullyEncoded);
        if (host.isEmpty())
            continue;
        host.remove(QLatin1String("www."));
        if (!host.contains(QLatin1String("localhost")))
            counts[host] += 1;
    }
    QStringList hosts = counts.keys();
    std::sort(hosts.begin(), hosts.end(), [&](const QString& a, const QString& b) {
        if (counts[a] != counts[b])
            return counts[a] > counts[b];
        return a < b;
    });
    return hosts.mid(0, 3);
}

} // namespace

std::optional<FirstHour> FirstHour::build(Database& database, const QDateTime& now, const Calendar& calendar)
{
    std::optional<QDateTime> oldest;
    std::optional<TimeReport> report;
    try {
        oldest = database.read([](Connection& reader) {
            return reader.queryValue<std::optional<QDateTime>>("SELECT MIN(capturedAt) FROM capture").value_or(std::nullopt);
        });
        if (!oldest)
            return std::nullopt;
        const qint64 age = oldest->secsTo(now);
        if (age < kMinimumAge || age >= kMaximumAge)
            return std::nullopt;
        report = database.read(
            [&](Connection& reader) { return TimeReport::build(reader, *oldest, oldest->addSecs(kWindow), calendar.timeZone); });
    } catch (const std::exception&) {
        return std::nullopt;
    }
    double total = 0;
    for (const TimeReport::AppTotal& app : report->apps)
        total += app.seconds;
    if (total < kMinimumSeconds)
        return std::nullopt;

    FirstHour hour;
    for (qsizetype i = 0; i < std::min<qsizetype>(4, report->apps.size()); ++i) {
        hour.apps.append(report->apps[i].appName);
        hour.appIDs.append(report->apps[i].bundleID);
    }
    hour.sites = topSites(database, *oldest, oldest->addSecs(kWindow));
    hour.minutes = int(total / 60);
    hour.questions = suggestedQuestions(hour.apps, hour.appIDs, hour.sites);
    return hour;
}

QStringList FirstHour::suggestedQuestions(const QStringList& apps, const QStringList& appIDs, const QStringList& sites)
{
    QStringList questions;
    if (!sites.isEmpty())
        questions.append(QStringLiteral("What was I reading on ") + sites.first() + QLatin1Char('?'));
    bool askedApp = false;
    for (qsizetype i = 0; i < apps.size(); ++i) {
        // A browser is told by its id: names differ by desktop and language.
        if (i < appIDs.size() && AppIdentity::browserFamily(appIDs[i]))
            continue;
        questions.append(QStringLiteral("What was I doing in ") + apps[i] + QLatin1Char('?'));
        askedApp = true;
        break;
    }
    questions.append(QStringLiteral("Summarize my first hour with Tavrik"));
    questions.append(QStringLiteral("Which links did I open?"));
    if (!sites.isEmpty() && askedApp)
        questions.resize(3);
    return questions;
}

QString FirstHour::summary(int minutes, const QStringList& apps, const QStringList& sites, const QLocale& locale)
{
    QString text = QStringLiteral("Tavrik remembered ") + countText(minutes, QStringLiteral("minute"), QStringLiteral("minutes")) + QStringLiteral(" of your screen");
    if (!apps.isEmpty())
        text += QStringLiteral(" in ") + locale.createSeparatedList(apps);
    text += QLatin1Char('.');
    if (!sites.isEmpty())
        text += QStringLiteral(" You read pages on ") + locale.createSeparatedList(sites) + QLatin1Char('.');
    return text + QStringLiteral(" Everything stays on this computer.");
}

FirstHour::Check::Check(const Clock& clock, Hooks hooks)
    : m_clock(clock)
    , m_hooks(std::move(hooks))
{
}

void FirstHour::Check::notifyIfDue(Database& database)
{
    const QDateTime now = m_clock.now();
    {
        std::lock_guard lock(m_mutex);
        if (m_nextCheck.isValid() && now < m_nextCheck)
            return;
        m_nextCheck = now.addSecs(kCheckInterval);
    }
    if (m_hooks.notified && m_hooks.notified())
        return;
    const std::optional<FirstHour> hour = build(database, now, m_hooks.calendar ? m_hooks.calendar() : Calendar::current());
    if (!hour)
        return;
    // Set first: a post that fails or is kept silent is never tried again.
    if (m_hooks.setNotified)
        m_hooks.setNotified();
    if (m_hooks.post)
        m_hooks.post(kTitle,
                     countText(hour->minutes, QStringLiteral("minute"), QStringLiteral("minutes"))
                         + QStringLiteral(" remembered. Open Tavrik to see them and ask your first question."));
}

} // namespace tavrik
