#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <utility>

namespace tavrik {

class Connection;

// Captures counted per quarter hour (UTC), display, app and whether they came
// from the clipboard, with the lowest and highest row id counted there, so that an overview of a long period reads a few
// thousand counts instead of every capture. Every local hour and half hour of
// any time zone is a whole number of quarter hours.
//
// Triggers on the capture table keep the counts in the same transaction as
// the rows they count, whatever inserts, deletes or changes them. A store
// made before the counts existed has its older captures counted in the
// background (`fillSome`); until that is done readers count raw rows.
namespace activitysummary {

constexpr std::int64_t kSlotSeconds = 900;

// The schema: the counts, the triggers and, when captures exist already, the
// range still to count. Runs inside the migration.
void install(Connection& writer);

// Counts up to `rows` more of the captures made before the counts existed, in
// the caller's write transaction. Returns how many captures remain to count.
std::int64_t fillSome(Connection& writer, std::int64_t rows);
std::int64_t remaining(Connection& reader);
bool complete(Connection& reader);

// A period cut into whole quarter hours, counted from the summary, and the
// parts at its ends, counted from raw rows: [start, headEnd) and
// [tailStart, end). Without a whole quarter hour inside it, or while the
// summary is incomplete, `firstSlot == endSlot` and the head is the whole
// period.
struct Cut {
    QDateTime start;
    QDateTime end;
    std::int64_t firstSlot = 0;
    std::int64_t endSlot = 0; // one past the last whole quarter hour
    QDateTime headEnd;
    QDateTime tailStart;

    bool hasSlots() const { return endSlot > firstSlot; }
};
Cut cut(Connection& reader, const QDateTime& start, const QDateTime& end);
QDateTime slotStart(std::int64_t slot);

enum class Sources { all, withoutClipboard };

// Raw captures in [from, to), over the capture-time index.
std::int64_t rawCount(Connection& reader, const QDateTime& from, const QDateTime& to, Sources sources);

// Captures per quarter hour of [firstSlot, endSlot), ascending; quarter hours
// without any are left out.
struct SlotCount {
    std::int64_t slot = 0;
    std::int64_t moments = 0;
};
QList<SlotCount> slotCounts(Connection& reader, std::int64_t firstSlot, std::int64_t endSlot, Sources sources);

// Captures per (bundleID, appName) in the cut period, with the narrow spans
// that hold each app's first and last capture (a quarter hour, or an end
// part), so that those two moments are each one short index read.
struct AppCount {
    QString bundleID;
    QString appName;
    std::int64_t moments = 0;
    QDateTime firstFrom, firstTo;
    QDateTime lastFrom, lastTo;
};
QList<AppCount> appCounts(Connection& reader, const Cut& cut, Sources sources);

// Captures per span [bounds[i], bounds[i + 1]) of ascending `bounds`, each
// from the whole quarter hours inside it and raw rows at its ends.
QList<std::int64_t> spanCounts(Connection& reader, const QList<QDateTime>& bounds, Sources sources);

// A range of row ids that holds every capture of the cut period (ids of
// captures deleted since may widen it); nothing when the period has none.
std::optional<std::pair<std::int64_t, std::int64_t>> idBounds(Connection& reader, const Cut& cut);

// Whether a capture outside the cut period may have an id within [low, high]:
// false only when the summary shows that none does, so that a search bounded
// by those ids needs no look at each row's time.
bool othersMayBeWithin(Connection& reader, const Cut& cut, std::int64_t low, std::int64_t high);

} // namespace activitysummary

} // namespace tavrik
