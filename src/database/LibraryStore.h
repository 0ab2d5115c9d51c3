#pragma once

#include "database/TimelineEntry.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <cstdint>
#include <optional>

namespace tavrik {

class Database;

// One written half hour of the user's day: what they did, for which project
// and organizations, with which apps.
struct ActivityBlockRecord {
    static constexpr const char* kTable = "activityBlock";

    std::optional<std::int64_t> id;
    QDateTime start; // minute 00 or 30 of the local clock
    QDateTime end;
    QString title;
    QString summary;
    QString project;
    QString organizations; // line-separated
    QString apps; // line-separated, most used first
    int moments = 0;
    QDateTime generatedAt;

    bool operator==(const ActivityBlockRecord&) const = default;

    QStringList organizationList() const;
    QStringList appList() const;

    template <class Self, class Visit>
    static void columns(Self& self, Visit&& visit)
    {
        visit("id", self.id);
        visit("start", self.start);
        visit("end", self.end);
        visit("title", self.title);
        visit("summary", self.summary);
        visit("project", self.project);
        visit("organizations", self.organizations);
        visit("apps", self.apps);
        visit("moments", self.moments);
        visit("generatedAt", self.generatedAt);
    }
};

// The library of half-hour blocks: which half hours hold enough moments,
// the blocks written for them, and what their writer reads. Reads throw the
// database's error.
class LibraryStore {
public:
    struct BlockWindow {
        QDateTime start;
        int moments = 0;
        bool written = false;
        bool underWay = false; // the half hour in progress
        bool operator==(const BlockWindow&) const = default;
    };

    static constexpr int kMinimumMoments = 8;

    explicit LibraryStore(Database& database)
        : m_database(database)
    {
    }

    // Local half hours of [from, to) with at least eight non-clipboard
    // captures, the one in progress at `now` left out; newest first.
    QList<BlockWindow> blockWindows(const QDateTime& from, const QDateTime& to, const QDateTime& now,
                                    const QTimeZone& timeZone = QTimeZone::systemTimeZone());
    // Every local half hour of [from, to) with a non-clipboard capture,
    // however few, the one in progress at `now` marked; newest first. What
    // blockWindows keeps, and what it left out and why.
    QList<BlockWindow> halfHours(const QDateTime& from, const QDateTime& to, const QDateTime& now,
                                 const QTimeZone& timeZone = QTimeZone::systemTimeZone());
    // The windows among `halfHours`.
    static bool qualifies(const BlockWindow& halfHour) { return !halfHour.underWay && halfHour.moments >= kMinimumMoments; }
    // Blocks whose start lies in [from, to), newest first.
    QList<ActivityBlockRecord> activityBlocks(const QDateTime& from, const QDateTime& to);
    // Up to `count` main-display frames spread evenly over [from, to).
    QList<TimelineEntry> blockFrames(const QDateTime& from, const QDateTime& to, int count);
    QStringList topWindowTitles(const QDateTime& from, const QDateTime& to, int limit);
    // A block for a start that has one replaces it.
    void insertBlock(ActivityBlockRecord record);

private:
    Database& m_database;
};

} // namespace tavrik
