#include "database/LibraryStore.h"

#include "database/ActivitySummary.h"
#include "database/Database.h"
#include "database/RecordIO.h"
#include "database/TimelineStore.h"

#include <QLocale>
#include <QMap>
#include <QSet>

#include <algorithm>

namespace tavrik {

namespace {

QStringList lines(const QString& text)
{
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

QStringList ActivityBlockRecord::organizationList() const
{
    return lines(organizations);
}

QStringList ActivityBlockRecord::appList() const
{
    return lines(apps);
}

QList<LibraryStore::BlockWindow> LibraryStore::blockWindows(const QDateTime& from, const QDateTime& to, const QDateTime& now,
                                                            const QTimeZone& timeZone)
{
    QList<BlockWindow> windows = halfHours(from, to, now, timeZone);
    windows.removeIf([](const BlockWindow& window) { return !qualifies(window); });
    return windows;
}

QList<LibraryStore::BlockWindow> LibraryStore::halfHours(const QDateTime& from, const QDateTime& to, const QDateTime& now,
                                                         const QTimeZone& timeZone)
{
    // Local half hours of `timeZone`, each counted from the activity summary's
    // quarter hours. A half hour that a clock change repeats is one window.
    QList<QDateTime> bounds;
    QList<QDateTime> starts; // the local half hour of each span
    for (QDateTime at = from; at < to;) {
        const QDateTime local = at.toTimeZone(timeZone);
        const QDateTime half(local.date(), QTime(local.time().hour(), local.time().minute() < 30 ? 0 : 30), timeZone);
        QDateTime next = half.addSecs(1800);
        if (next <= at)
            next = at.addSecs(1800);
        next = std::min(next, to);
        if (bounds.isEmpty())
            bounds.append(at);
        bounds.append(next);
        starts.append(half);
        at = next;
    }
    QList<std::int64_t> counts;
    QSet<qint64> written;
    m_database.read([&](Connection& reader) {
        counts = activitysummary::spanCounts(reader, bounds, activitysummary::Sources::withoutClipboard);
        Statement blocks = reader.prepare("SELECT start FROM activityBlock WHERE start >= ? AND start < ?");
        blocks.bindAll(from, to);
        while (blocks.step())
            written.insert(blocks.get<QDateTime>(0).toSecsSinceEpoch());
    });

    const QDateTime today = now.toTimeZone(timeZone).date().startOfDay(timeZone);
    const QDateTime currentHalf = today.addSecs((today.secsTo(now) / 1800) * 1800);
    QMap<qint64, int> byStart;
    for (qsizetype i = 0; i < counts.size(); ++i) {
        if (counts[i] > 0)
            byStart[starts[i].toSecsSinceEpoch()] += int(counts[i]);
    }
    QList<BlockWindow> windows;
    for (auto it = byStart.cbegin(); it != byStart.cend(); ++it) {
        const QDateTime start = QDateTime::fromSecsSinceEpoch(it.key(), timeZone);
        windows.append({start, it.value(), written.contains(it.key()), start >= currentHalf});
    }
    std::sort(windows.begin(), windows.end(), [](const BlockWindow& a, const BlockWindow& b) { return a.start > b.start; });
    return windows;
}

QList<ActivityBlockRecord> LibraryStore::activityBlocks(const QDateTime& from, const QDateTime& to)
{
    return m_database.read([&](Connection& reader) {
        QList<ActivityBlockRecord> blocks;
        Statement statement = reader.prepare("SELECT * FROM activityBlock WHERE start >= ? AND start < ? ORDER BY start DESC");
        statement.bindAll(from, to);
        while (statement.step())
            blocks.append(readRecord<ActivityBlockRecord>(statement));
        return blocks;
    });
}

QList<TimelineEntry> LibraryStore::blockFrames(const QDateTime& from, const QDateTime& to, int count)
{
    QList<std::int64_t> ids = m_database.read([&](Connection& reader) {
        QList<std::int64_t> found;
        Statement statement = reader.prepare(
            "SELECT id FROM capture WHERE segmentID IS NOT NULL AND displayID = 0 AND capturedAt >= ? AND capturedAt < ? ORDER BY capturedAt");
        statement.bindAll(from, to);
        while (statement.step())
            found.append(statement.get<std::int64_t>(0));
        return found;
    });
    QList<TimelineEntry> frames;
    if (ids.isEmpty() || count < 1)
        return frames;
    const qsizetype step = std::max<qsizetype>(1, ids.size() / count);
    for (qsizetype position = step / 2; position < ids.size() && frames.size() < count; position += step) {
        if (std::optional<TimelineEntry> entry = m_database.timeline().timelineEntry(ids[position]))
            frames.append(*entry);
    }
    return frames;
}

QStringList LibraryStore::topWindowTitles(const QDateTime& from, const QDateTime& to, int limit)
{
    return m_database.read([&](Connection& reader) {
        QStringList titles;
        Statement statement =
            reader.prepare("SELECT windowTitle FROM capture WHERE capturedAt >= ? AND capturedAt < ? AND windowTitle != '' AND source != "
                           "'clipboard'\nGROUP BY windowTitle ORDER BY COUNT(*) DESC LIMIT ?");
        statement.bindAll(from, to, limit);
        while (statement.step())
            titles.append(statement.get<QString>(0));
        return titles;
    });
}

void LibraryStore::insertBlock(ActivityBlockRecord record)
{
    record.id.reset();
    m_database.write([&](Connection& writer) { insertRecord(writer, record); });
}

} // namespace tavrik
