// How the user's days went: captures per local hour, recorded time, the day
// strip, totals and the most used apps. Counting happens in SQL over the
// capture-time index; local day and hour bounds are worked out here.

#include "database/TimelineStore.h"

#include "database/ActivitySummary.h"
#include "database/Database.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <vector>

namespace tavrik {

QString rawValue(ActivitySlot::Kind kind)
{
    switch (kind) {
    case ActivitySlot::Kind::call:
        return QStringLiteral("call");
    case ActivitySlot::Kind::busy:
        return QStringLiteral("busy");
    case ActivitySlot::Kind::light:
        return QStringLiteral("light");
    case ActivitySlot::Kind::away:
        return QStringLiteral("away");
    }
    return QString();
}

std::optional<ActivitySlot::Kind> activitySlotKindFromRaw(QStringView raw)
{
    for (const auto kind : {ActivitySlot::Kind::call, ActivitySlot::Kind::busy, ActivitySlot::Kind::light, ActivitySlot::Kind::away}) {
        if (raw == rawValue(kind))
            return kind;
    }
    return std::nullopt;
}

namespace {

constexpr int kBusyFloor = 8;

double secondsBetween(const QDateTime& from, const QDateTime& to)
{
    return double(from.msecsTo(to)) / 1000.0;
}

} // namespace

QList<CaptureDay> TimelineStore::captureDays(int days, const QDateTime& now, const QTimeZone& timeZone)
{
    if (days <= 0)
        return {};
    const QDate today = now.toTimeZone(timeZone).date();
    // Days are added on the calendar, so each starts at its own local
    // midnight across a daylight-saving change.
    const QDate firstDate = today.addDays(1 - days);
    QList<CaptureDay> result;
    result.reserve(days);
    for (int i = 0; i < days; ++i)
        result.append(CaptureDay{firstDate.addDays(i).startOfDay(timeZone), {}});

    // One count per local hour, with the hour bounds worked out here so every
    // zone and clock change comes out right; whole quarter hours come from the
    // activity summary, so a month costs a few thousand counts.
    QList<QDateTime> bounds;
    std::vector<std::pair<int, int>> spans; // (day, local hour) of each span
    for (int day = 0; day < days; ++day) {
        const QDateTime end = firstDate.addDays(day + 1).startOfDay(timeZone);
        QDateTime from = result[day].day;
        while (from < end) {
            const QDateTime local = from.toTimeZone(timeZone);
            // The next whole local hour (or the day's end).
            QDateTime to = QDateTime(local.date(), QTime(local.time().hour(), 0), timeZone).addSecs(3600);
            if (to <= from)
                to = from.addSecs(3600);
            to = std::min(to, end);
            if (bounds.isEmpty()) {
                bounds.append(from);
            } else if (bounds.back() != from) {
                bounds.append(from);
                spans.emplace_back(-1, 0);
            }
            bounds.append(to);
            spans.emplace_back(day, local.time().hour());
            from = to;
        }
    }
    const QList<std::int64_t> counts = m_database.read(
        [&](Connection& reader) { return activitysummary::spanCounts(reader, bounds, activitysummary::Sources::withoutClipboard); });
    for (qsizetype i = 0; i < counts.size(); ++i) {
        const auto [day, hour] = spans[std::size_t(i)];
        if (day >= 0)
            result[day].hours[std::size_t(hour)] += int(counts[i]);
    }
    return result;
}

double TimelineStore::recordedSpans(const QDateTime& start, const QDateTime& end, const QDateTime& now)
{
    return m_database.read([&](Connection& reader) {
        Statement statement = reader.prepare("SELECT startedAt, endedAt FROM segment\n"
                                             "WHERE displayID = 0 AND startedAt < ? AND COALESCE(endedAt, ?) > ?");
        statement.bindAll(end, now, start);
        double total = 0;
        while (statement.step()) {
            const QDateTime startedAt = statement.get<QDateTime>(0);
            const QDateTime segmentEnd = statement.get<std::optional<QDateTime>>(1).value_or(now);
            const QDateTime clippedStart = std::max(startedAt, start);
            const QDateTime clippedEnd = std::min(segmentEnd, end);
            const double span = secondsBetween(clippedStart, clippedEnd);
            if (span >= 0 && std::isfinite(span))
                total += span;
        }
        return total;
    });
}

QList<ActivitySlot> TimelineStore::activitySlots(const QDateTime& start, const QDateTime& end, const QDateTime& now, double slotSeconds)
{
    if (!(slotSeconds > 0))
        throw DatabaseError::misuse(QStringLiteral("activity slots need a positive length"));

    return m_database.read([&](Connection& reader) -> QList<ActivitySlot> {
        std::optional<QDateTime> first;
        std::optional<QDateTime> last;
        {
            Statement bounds =
                reader.prepare("SELECT MIN(capturedAt) AS a, MAX(capturedAt) AS b FROM capture WHERE capturedAt >= ? AND capturedAt < ?");
            bounds.bindAll(start, end);
            if (bounds.step()) {
                first = bounds.get<std::optional<QDateTime>>("a");
                last = bounds.get<std::optional<QDateTime>>("b");
            }
        }
        if (!first || !last)
            return {};

        const double offset = slotSeconds * std::floor(secondsBetween(start, *first) / slotSeconds);
        const QDateTime gridStart = start.addMSecs(qint64(std::llround(offset * 1000.0)));
        const QDateTime gridEnd = now < end ? std::max(now, *last) : *last;
        const double slotTotal = std::trunc(secondsBetween(gridStart, gridEnd) / slotSeconds) + 1;
        if (!(slotTotal >= 1) || slotTotal > 1e7)
            throw DatabaseError::misuse(QStringLiteral("activity slots out of range"));
        const int count = int(slotTotal);

        std::vector<int> counts(std::size_t(count), 0);
        std::vector<bool> calls(std::size_t(count), false);
        {
            Statement statement =
                reader.prepare("SELECT CAST((julianday(capturedAt) - julianday(?)) * 86400.0 / ? + 0.0001 AS INTEGER) AS i, COUNT(*) AS n\n"
                               "FROM capture WHERE capturedAt >= ? AND capturedAt < ? GROUP BY i");
            statement.bindAll(gridStart, slotSeconds, gridStart, end);
            while (statement.step()) {
                const auto i = statement.get<std::optional<std::int64_t>>("i");
                if (i && *i >= 0 && *i < count)
                    counts[std::size_t(*i)] = statement.get<int>("n");
            }
        }
        {
            Statement statement =
                reader.prepare("SELECT DISTINCT CAST((julianday(at) - julianday(?)) * 86400.0 / ? + 0.0001 AS INTEGER) AS i\n"
                               "FROM transcript WHERE at >= ? AND at < ?");
            statement.bindAll(gridStart, slotSeconds, gridStart, end);
            while (statement.step()) {
                const auto i = statement.get<std::optional<std::int64_t>>("i");
                if (i && *i >= 0 && *i < count)
                    calls[std::size_t(*i)] = true;
            }
        }

        std::vector<int> sorted = counts;
        std::sort(sorted.begin(), sorted.end());
        const int threshold = std::max(sorted[sorted.size() / 2], kBusyFloor);

        QList<ActivitySlot> result;
        result.reserve(count);
        for (int j = 0; j < count; ++j) {
            ActivitySlot slot;
            slot.start = gridStart.addMSecs(qint64(std::llround(slotSeconds * 1000.0 * j)));
            slot.moments = counts[std::size_t(j)];
            if (calls[std::size_t(j)])
                slot.kind = ActivitySlot::Kind::call;
            else if (slot.moments == 0)
                slot.kind = ActivitySlot::Kind::away;
            else if (slot.moments < threshold)
                slot.kind = ActivitySlot::Kind::light;
            else
                slot.kind = ActivitySlot::Kind::busy;
            result.append(slot);
        }
        return result;
    });
}

namespace {

// Local days since `since` with at least one capture, each found by one look
// into the capture-time index rather than by converting every capture's time.
int trackedDaysIn(Connection& reader, const QDateTime& since, const QTimeZone& local)
{
    const auto first = reader.queryValue<std::optional<QDateTime>>("SELECT MIN(capturedAt) FROM capture WHERE capturedAt >= ?", since)
                           .value_or(std::nullopt);
    const auto last = reader.queryValue<std::optional<QDateTime>>("SELECT MAX(capturedAt) FROM capture").value_or(std::nullopt);
    if (!first || !last)
        return 0;
    int days = 0;
    Statement any = reader.prepare("SELECT EXISTS (SELECT 1 FROM capture WHERE capturedAt >= ? AND capturedAt < ?)");
    const QDate lastDate = last->toTimeZone(local).date();
    for (QDate date = first->toTimeZone(local).date(); date <= lastDate; date = date.addDays(1)) {
        const QDateTime from = std::max(date.startOfDay(local), since);
        any.reset();
        any.bindAll(from, date.addDays(1).startOfDay(local));
        if (any.step() && any.get<bool>(0))
            ++days;
    }
    return days;
}

} // namespace

int TimelineStore::trackedDays(const QDateTime& since, const QTimeZone& timeZone)
{
    return m_database.read([&](Connection& reader) { return trackedDaysIn(reader, since, timeZone); });
}

LifeTotals TimelineStore::lifeTotals(const QDateTime& since)
{
    return m_database.read([&](Connection& reader) {
        LifeTotals totals;
        totals.trackedDays = trackedDaysIn(reader, since, QTimeZone::systemTimeZone());
        totals.moments = reader.queryValue<std::optional<int>>("SELECT COUNT(*) FROM capture WHERE capturedAt >= ?", since)
                             .value_or(std::nullopt)
                             .value_or(0);
        totals.meetings =
            reader
                .queryValue<std::optional<int>>("SELECT COUNT(*) FROM meeting WHERE startedAt >= ? AND title NOT LIKE 'Around you%'", since)
                .value_or(std::nullopt)
                .value_or(0);
        return totals;
    });
}

QList<AppUsage> TimelineStore::topApps(const QDateTime& start, const QDateTime& end, int limit)
{
    const QList<activitysummary::AppCount> counts = m_database.read([&](Connection& reader) {
        return activitysummary::appCounts(reader, activitysummary::cut(reader, start, end), activitysummary::Sources::withoutClipboard);
    });
    // One row per app; an app seen under two names is shown by the one it
    // had most.
    std::map<QString, std::pair<AppUsage, std::int64_t>> byBundle;
    for (const activitysummary::AppCount& count : counts) {
        auto& [usage, most] = byBundle[count.bundleID];
        usage.bundleID = count.bundleID;
        usage.count += int(count.moments);
        if (count.moments > most) {
            most = count.moments;
            usage.appName = count.appName;
        }
    }
    QList<AppUsage> apps;
    for (const auto& [bundleID, entry] : byBundle)
        apps.append(entry.first);
    std::sort(apps.begin(), apps.end(),
              [](const AppUsage& a, const AppUsage& b) { return a.count != b.count ? a.count > b.count : a.bundleID < b.bundleID; });
    apps.resize(std::clamp<qsizetype>(limit, 0, apps.size()));
    return apps;
}

} // namespace tavrik
