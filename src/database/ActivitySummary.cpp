#include "database/ActivitySummary.h"

#include "database/Connection.h"
#include "database/Statement.h"

#include <QTimeZone>

#include <algorithm>
#include <map>
#include <utility>

namespace tavrik::activitysummary {

namespace {

constexpr std::int64_t kSlotMsecs = kSlotSeconds * 1000;

// A row still waiting for the background count is neither counted nor
// uncounted by the triggers: the fill counts it when it gets there.
#define TAVRIK_COUNTED(row)                                                                                                                \
    "NOT EXISTS (SELECT 1 FROM \"activitySummaryFill\" WHERE " row ".\"id\" > \"through\" AND " row ".\"id\" <= \"above\")"
// A time the store cannot read still counts, in a quarter hour no period reaches.
#define TAVRIK_SLOT(row) "IFNULL(CAST(strftime('%s', " row ".\"capturedAt\") AS INTEGER) / 900, -1)"
#define TAVRIK_KEY(row)                                                                                                                    \
    TAVRIK_SLOT(row) ", " row ".\"displayID\", " row ".\"source\" = 'clipboard', " row ".\"bundleID\", " row ".\"appName\""
#define TAVRIK_MATCH(row)                                                                                                                  \
    "\"slot\" = " TAVRIK_SLOT(row) " AND \"displayID\" = " row ".\"displayID\" AND \"clipboard\" = (" row ".\"source\" = 'clipboard')"     \
                                   " AND \"bundleID\" = " row ".\"bundleID\" AND \"appName\" = " row ".\"appName\""

constexpr const char* kSchema = R"sql(CREATE TABLE "activitySummary" (
    "slot" INTEGER NOT NULL,
    "displayID" INTEGER NOT NULL,
    "clipboard" BOOLEAN NOT NULL,
    "bundleID" TEXT NOT NULL,
    "appName" TEXT NOT NULL,
    "moments" INTEGER NOT NULL,
    "minID" INTEGER NOT NULL,
    "maxID" INTEGER NOT NULL,
    PRIMARY KEY ("slot", "displayID", "clipboard", "bundleID", "appName")) WITHOUT ROWID;
CREATE TABLE "activitySummaryFill" ("through" INTEGER NOT NULL, "above" INTEGER NOT NULL);
CREATE TRIGGER "activitySummary_afterInsert" AFTER INSERT ON "capture" WHEN )sql" TAVRIK_COUNTED("NEW") R"sql( BEGIN
    INSERT INTO "activitySummary" VALUES ()sql" TAVRIK_KEY("NEW") R"sql(, 1, NEW."id", NEW."id")
        ON CONFLICT DO UPDATE SET "moments" = "moments" + 1, "minID" = MIN("minID", NEW."id"), "maxID" = MAX("maxID", NEW."id");
END;
CREATE TRIGGER "activitySummary_afterDelete" AFTER DELETE ON "capture" WHEN )sql" TAVRIK_COUNTED("OLD") R"sql( BEGIN
    UPDATE "activitySummary" SET "moments" = "moments" - 1 WHERE )sql" TAVRIK_MATCH("OLD") R"sql(;
    DELETE FROM "activitySummary" WHERE )sql" TAVRIK_MATCH("OLD") R"sql( AND "moments" <= 0;
END;
CREATE TRIGGER "activitySummary_afterUpdate" AFTER UPDATE OF "capturedAt", "source", "displayID", "bundleID", "appName" ON "capture"
WHEN )sql" TAVRIK_COUNTED("OLD") R"sql( BEGIN
    UPDATE "activitySummary" SET "moments" = "moments" - 1 WHERE )sql" TAVRIK_MATCH("OLD") R"sql(;
    DELETE FROM "activitySummary" WHERE )sql" TAVRIK_MATCH("OLD") R"sql( AND "moments" <= 0;
    INSERT INTO "activitySummary" VALUES ()sql" TAVRIK_KEY("NEW") R"sql(, 1, NEW."id", NEW."id")
        ON CONFLICT DO UPDATE SET "moments" = "moments" + 1, "minID" = MIN("minID", NEW."id"), "maxID" = MAX("maxID", NEW."id");
END;
INSERT INTO "activitySummaryFill" SELECT 0, MAX("id") FROM "capture" HAVING MAX("id") IS NOT NULL;
)sql";

constexpr const char* kFill =
    "INSERT INTO \"activitySummary\"\n"
    "SELECT " TAVRIK_KEY("capture") ", COUNT(*), MIN(\"id\"), MAX(\"id\") FROM \"capture\"\n"
                                    "WHERE \"id\" > ? AND \"id\" <= ? GROUP BY 1, 2, 3, 4, 5\n"
                                    "ON CONFLICT DO UPDATE SET \"moments\" = \"moments\" + excluded.\"moments\",\n"
                                    "    \"minID\" = MIN(\"minID\", excluded.\"minID\"), \"maxID\" = MAX(\"maxID\", excluded.\"maxID\")";

#undef TAVRIK_MATCH
#undef TAVRIK_KEY
#undef TAVRIK_SLOT
#undef TAVRIK_COUNTED

std::int64_t floorSlot(const QDateTime& moment)
{
    const qint64 msecs = moment.toMSecsSinceEpoch();
    return msecs >= 0 ? msecs / kSlotMsecs : -((-msecs + kSlotMsecs - 1) / kSlotMsecs);
}

std::int64_t ceilSlot(const QDateTime& moment)
{
    const qint64 msecs = moment.toMSecsSinceEpoch();
    return msecs >= 0 ? (msecs + kSlotMsecs - 1) / kSlotMsecs : -(-msecs / kSlotMsecs);
}

bool withoutClipboard(Sources sources)
{
    return sources == Sources::withoutClipboard;
}

} // namespace

void install(Connection& writer)
{
    writer.executeScript(kSchema);
}

std::int64_t fillSome(Connection& writer, std::int64_t rows)
{
    Statement pending = writer.prepare("SELECT \"through\", \"above\" FROM \"activitySummaryFill\"");
    if (!pending.step())
        return 0;
    const auto through = pending.get<std::int64_t>(0);
    const auto above = pending.get<std::int64_t>(1);
    pending.reset();
    const std::int64_t next = std::min(above, through + std::max<std::int64_t>(rows, 1));
    writer.execute(kFill, through, next);
    if (next >= above)
        writer.execute("DELETE FROM \"activitySummaryFill\"");
    else
        writer.execute("UPDATE \"activitySummaryFill\" SET \"through\" = ?", next);
    return above - next;
}

std::int64_t remaining(Connection& reader)
{
    return reader.queryValue<std::int64_t>("SELECT \"above\" - \"through\" FROM \"activitySummaryFill\"").value_or(0);
}

bool complete(Connection& reader)
{
    return !reader.queryValue<int>("SELECT 1 FROM \"activitySummaryFill\"").has_value();
}

QDateTime slotStart(std::int64_t slot)
{
    return QDateTime::fromMSecsSinceEpoch(slot * kSlotMsecs, Qt::UTC);
}

Cut cut(Connection& reader, const QDateTime& start, const QDateTime& end)
{
    Cut result{start, end, 0, 0, end, end};
    if (!start.isValid() || !end.isValid() || start.toMSecsSinceEpoch() < 0 || end <= start || !complete(reader))
        return result;
    const std::int64_t first = ceilSlot(start);
    const std::int64_t last = floorSlot(end);
    if (first >= last)
        return result;
    result.firstSlot = first;
    result.endSlot = last;
    result.headEnd = slotStart(first);
    result.tailStart = slotStart(last);
    return result;
}

std::int64_t rawCount(Connection& reader, const QDateTime& from, const QDateTime& to, Sources sources)
{
    if (!(from < to))
        return 0;
    return withoutClipboard(sources)
        ? reader
              .queryValue<std::int64_t>("SELECT COUNT(*) FROM capture INDEXED BY capture_report_on_capturedAt\n"
                                        "WHERE capturedAt >= ? AND capturedAt < ? AND source != 'clipboard'",
                                        from, to)
              .value_or(0)
        : reader
              .queryValue<std::int64_t>("SELECT COUNT(*) FROM capture INDEXED BY capture_report_on_capturedAt\n"
                                        "WHERE capturedAt >= ? AND capturedAt < ?",
                                        from, to)
              .value_or(0);
}

QList<SlotCount> slotCounts(Connection& reader, std::int64_t firstSlot, std::int64_t endSlot, Sources sources)
{
    QList<SlotCount> counts;
    if (firstSlot >= endSlot)
        return counts;
    Statement statement = withoutClipboard(sources)
        ? reader.prepare("SELECT slot, SUM(moments) FROM activitySummary WHERE slot >= ? AND slot < ? AND clipboard = 0 GROUP BY slot "
                         "ORDER BY slot")
        : reader.prepare("SELECT slot, SUM(moments) FROM activitySummary WHERE slot >= ? AND slot < ? GROUP BY slot ORDER BY slot");
    statement.bindAll(firstSlot, endSlot);
    while (statement.step())
        counts.append({statement.get<std::int64_t>(0), statement.get<std::int64_t>(1)});
    return counts;
}

QList<AppCount> appCounts(Connection& reader, const Cut& cut, Sources sources)
{
    std::map<std::pair<QString, QString>, AppCount> apps;
    const auto raw = [&](const QDateTime& from, const QDateTime& to) {
        if (!(from < to))
            return;
        Statement statement = withoutClipboard(sources)
            ? reader.prepare("SELECT bundleID, appName, COUNT(*) FROM capture INDEXED BY capture_report_on_capturedAt\n"
                             "WHERE capturedAt >= ? AND capturedAt < ? AND source != 'clipboard' GROUP BY bundleID, appName")
            : reader.prepare("SELECT bundleID, appName, COUNT(*) FROM capture INDEXED BY capture_report_on_capturedAt\n"
                             "WHERE capturedAt >= ? AND capturedAt < ? GROUP BY bundleID, appName");
        statement.bindAll(from, to);
        while (statement.step()) {
            AppCount& app = apps[{statement.get<QString>(0), statement.get<QString>(1)}];
            if (app.moments == 0) {
                app.firstFrom = from;
                app.firstTo = to;
            }
            app.moments += statement.get<std::int64_t>(2);
            app.lastFrom = from;
            app.lastTo = to;
        }
    };

    raw(cut.start, cut.headEnd);
    if (cut.hasSlots()) {
        Statement statement = withoutClipboard(sources)
            ? reader.prepare("SELECT bundleID, appName, SUM(moments), MIN(slot), MAX(slot) FROM activitySummary\n"
                             "WHERE slot >= ? AND slot < ? AND clipboard = 0 GROUP BY bundleID, appName")
            : reader.prepare("SELECT bundleID, appName, SUM(moments), MIN(slot), MAX(slot) FROM activitySummary\n"
                             "WHERE slot >= ? AND slot < ? GROUP BY bundleID, appName");
        statement.bindAll(cut.firstSlot, cut.endSlot);
        while (statement.step()) {
            AppCount& app = apps[{statement.get<QString>(0), statement.get<QString>(1)}];
            if (app.moments == 0) {
                const std::int64_t first = statement.get<std::int64_t>(3);
                app.firstFrom = slotStart(first);
                app.firstTo = slotStart(first + 1);
            }
            app.moments += statement.get<std::int64_t>(2);
            const std::int64_t last = statement.get<std::int64_t>(4);
            app.lastFrom = slotStart(last);
            app.lastTo = slotStart(last + 1);
        }
        raw(cut.tailStart, cut.end);
    }

    QList<AppCount> result;
    result.reserve(qsizetype(apps.size()));
    for (auto& [key, app] : apps) {
        app.bundleID = key.first;
        app.appName = key.second;
        result.append(std::move(app));
    }
    return result;
}

QList<std::int64_t> spanCounts(Connection& reader, const QList<QDateTime>& bounds, Sources sources)
{
    QList<std::int64_t> result;
    if (bounds.size() < 2)
        return result;
    const Cut whole = cut(reader, bounds.front(), bounds.back());
    // Sums of the quarter hours before each one, so a span's share is two lookups.
    const QList<SlotCount> quarters = slotCounts(reader, whole.firstSlot, whole.endSlot, sources);
    std::vector<std::int64_t> before(std::size_t(quarters.size()) + 1, 0);
    for (qsizetype i = 0; i < quarters.size(); ++i)
        before[std::size_t(i) + 1] = before[std::size_t(i)] + quarters[i].moments;
    const auto summed = [&](std::int64_t firstSlot, std::int64_t endSlot) {
        const auto position = [&](std::int64_t slot) {
            return std::size_t(
                std::lower_bound(quarters.begin(), quarters.end(), slot, [](const SlotCount& a, std::int64_t b) { return a.slot < b; })
                - quarters.begin());
        };
        return before[position(endSlot)] - before[position(firstSlot)];
    };

    result.reserve(bounds.size() - 1);
    for (qsizetype i = 0; i + 1 < bounds.size(); ++i) {
        const QDateTime& from = bounds[i];
        const QDateTime& to = bounds[i + 1];
        std::int64_t count = 0;
        if (whole.hasSlots() && from < to) {
            const std::int64_t first = std::max(ceilSlot(from), whole.firstSlot);
            const std::int64_t last = std::min(floorSlot(to), whole.endSlot);
            if (first < last) {
                count = summed(first, last) + rawCount(reader, from, slotStart(first), sources)
                    + rawCount(reader, slotStart(last), to, sources);
                result.append(count);
                continue;
            }
        }
        result.append(rawCount(reader, from, to, sources));
    }
    return result;
}

std::optional<std::pair<std::int64_t, std::int64_t>> idBounds(Connection& reader, const Cut& cut)
{
    std::optional<std::pair<std::int64_t, std::int64_t>> bounds;
    const auto widen = [&](Statement& statement) {
        if (!statement.step() || statement.isNull(0))
            return;
        const auto low = statement.get<std::int64_t>(0);
        const auto high = statement.get<std::int64_t>(1);
        bounds = bounds ? std::pair{std::min(bounds->first, low), std::max(bounds->second, high)} : std::pair{low, high};
    };
    const auto raw = [&](const QDateTime& from, const QDateTime& to) {
        if (!(from < to))
            return;
        Statement statement = reader.prepare("SELECT MIN(id), MAX(id) FROM capture INDEXED BY capture_on_capturedAt\n"
                                             "WHERE capturedAt >= ? AND capturedAt < ?");
        statement.bindAll(from, to);
        widen(statement);
    };
    raw(cut.start, cut.headEnd);
    if (cut.hasSlots()) {
        Statement statement = reader.prepare("SELECT MIN(minID), MAX(maxID) FROM activitySummary WHERE slot >= ? AND slot < ?");
        statement.bindAll(cut.firstSlot, cut.endSlot);
        widen(statement);
        raw(cut.tailStart, cut.end);
    }
    return bounds;
}

bool othersMayBeWithin(Connection& reader, const Cut& cut, std::int64_t low, std::int64_t high)
{
    if (!cut.start.isValid() || !cut.end.isValid() || cut.start.toMSecsSinceEpoch() < 0 || !complete(reader))
        return true;
    // The quarter hours the period touches, whole or in part: outside them the
    // summary answers; inside them, the rows before and after the period.
    const std::int64_t first = floorSlot(cut.start);
    const std::int64_t end = std::max(ceilSlot(cut.end), first + 1);
    Statement near = reader.prepare("SELECT 1 FROM capture INDEXED BY capture_on_capturedAt\n"
                                    "WHERE capturedAt >= ? AND capturedAt < ? AND id >= ? AND id <= ? LIMIT 1");
    for (const auto& [from, to] : {std::pair{slotStart(first), cut.start}, std::pair{cut.end, slotStart(end)}}) {
        if (!(from < to))
            continue;
        near.reset();
        near.bindAll(from, to, low, high);
        if (near.step())
            return true;
    }
    return reader
        .queryValue<int>("SELECT 1 FROM activitySummary WHERE (slot < ? OR slot >= ?) AND maxID >= ? AND minID <= ? LIMIT 1", first, end,
                         low, high)
        .has_value();
}

} // namespace tavrik::activitysummary
