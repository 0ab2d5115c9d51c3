#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tavrik {

class Connection;
class Database;

// How much the user worked on one project folder lately and around what:
// time on screen per day, the windows of the work, the pages read during it,
// meetings that name the project and errors still open. Computed on request
// from the stored moments, without a model; the local API serves it to AI
// coding tools.
//
// A moment belongs to the project when its window title or address names the
// folder (terms()). Each moment earns the time to the next stored moment,
// at most 90 s (30 s for the last one), so idle screens add little.
struct ProjectContext {
    struct Item {
        QString title; // at most 120 characters
        QString detail; // the app name of a window, the site of a page
        int minutes = 1;
        bool operator==(const Item&) const = default;
    };
    struct Day {
        QString day; // the day label
        int minutes = 0;
        bool operator==(const Day&) const = default;
    };
    struct Moment {
        QDateTime at;
        QString bundleID;
        QString appName;
        QString title;
        std::optional<QString> url;
    };

    static constexpr int kMaxDays = 90;
    static constexpr double kMaxCredit = 90;
    static constexpr double kLastCredit = 30;
    static constexpr qint64 kSpanGapSeconds = 900;
    static constexpr qint64 kPageMarginSeconds = 300;
    static constexpr int kWindows = 10;
    static constexpr int kPages = 8;
    static constexpr int kMeetings = 5;
    static constexpr int kOpenErrors = 5;
    static constexpr qsizetype kTitleLength = 120;

    QString name;
    QDateTime since;
    int minutes = 0;
    QList<Day> days; // newest first
    std::optional<QDateTime> lastWorked;
    QList<Item> windows;
    QList<Item> pages;
    QStringList meetings;
    QStringList openErrors;

    // The period's start and the last-worked time take no part.
    bool operator==(const ProjectContext& other) const;

    // Throws the database's error only when the moments cannot be read.
    static ProjectContext build(const QString& path, int days, const QDateTime& now, Database& database);
    QString text() const;

    static QString folderName(const QString& path);
    static QStringList terms(const QString& path);
    static bool matches(const Moment& moment, const QStringList& terms);
    // The period's moments, clipboard and other displays left out, in time order.
    static QList<Moment> moments(Connection& reader, const QDateTime& since);
    static ProjectContext compute(const QString& name, const QStringList& terms, const QDateTime& since, const QList<Moment>& moments,
                                  const QStringList& meetings, const QStringList& openErrors);
    // 59 -> "59 min", 125 -> "2 h 05 min".
    static QString minutesText(int minutes);
    // The local day in the abbreviated style without a time, e.g. "Dec 12, 2025".
    static QString dayLabel(const QDateTime& at);
};

} // namespace tavrik

// A month of moments is read into one list: grown by moving bytes, not copies.
Q_DECLARE_TYPEINFO(tavrik::ProjectContext::Moment, Q_RELOCATABLE_TYPE);
