#include "database/LibraryStore.h"

#include "database/Database.h"
#include "database/RecordIO.h"
#include "database/TimelineStore.h"

#include <QLocale>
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
    struct Counted {
        QString hour;
        int half = 0;
        int count = 0;
    };
    QList<Counted> counted;
    QSet<qint64> written;
    m_database.read([&](Connection& reader) {
        Statement counts = reader.prepare("SELECT strftime('%Y-%m-%d %H', capturedAt, 'localtime') AS hour,\n"
                                          "       CAST(strftime('%M', capturedAt, 'localtime') AS INTEGER) / 30 AS half, COUNT(*) AS n\n"
                                          "FROM capture WHERE capturedAt >= ? AND capturedAt < ? AND source != 'clipboard'\n"
                                          "GROUP BY hour, half");
        counts.bindAll(from, to);
        while (counts.step())
            counted.append({counts.get<QString>(0), counts.get<int>(1), counts.get<int>(2)});
        Statement starts = reader.prepare("SELECT start FROM activityBlock WHERE start >= ? AND start < ?");
        starts.bindAll(from, to);
        while (starts.step())
            written.insert(starts.get<QDateTime>(0).toSecsSinceEpoch());
    });

    const QDateTime today = now.toTimeZone(timeZone).date().startOfDay(timeZone);
    const QDateTime currentHalf = today.addSecs((today.secsTo(now) / 1800) * 1800);
    const QLocale posix = QLocale::c();
    QList<BlockWindow> windows;
    for (const Counted& row : counted) {
        QDateTime hour = posix.toDateTime(row.hour, QStringLiteral("yyyy-MM-dd HH"));
        if (!hour.isValid())
            continue;
        hour = QDateTime(hour.date(), hour.time(), timeZone);
        const QDateTime start = hour.addSecs(qint64(row.half) * 1800);
        if (row.count < kMinimumMoments || start >= currentHalf)
            continue;
        windows.append({start, row.count, written.contains(start.toSecsSinceEpoch())});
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
