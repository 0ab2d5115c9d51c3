#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

    // A period's moments held compactly: each moment's time and the indexes
    // of its app, title and address among the distinct ones of the stretch
    // it was read in. A month is a million moments but far fewer titles, apps
    // and addresses, so each is held and matched once a stretch; addresses
    // stay the stored UTF-8, one after another, with no string apiece. A text
    // may be held twice (once a stretch; a list of moments appends each
    // one's), never with another's index, so nothing may count on indexes
    // being distinct texts.
    struct Timeline {
        static constexpr quint32 kNoURL = UINT32_MAX;
        struct Texts {
            quint32 bundleID = 0;
            quint32 appName = 0;
            quint32 title = 0;
            quint32 url = kNoURL;
        };
        std::vector<qint64> at; // milliseconds since the epoch, time order
        std::vector<Texts> texts; // per moment, into the lists below
        QStringList bundleIDs;
        QStringList appNames;
        QStringList titles;
        std::string urlBytes;
        std::vector<std::size_t> urlEnds; // address i is urlBytes[urlEnds[i - 1], urlEnds[i])

        std::size_t size() const { return at.size(); }
        std::string_view url(quint32 index) const
        {
            const std::size_t begin = index == 0 ? 0 : urlEnds[index - 1];
            return std::string_view(urlBytes).substr(begin, urlEnds[index] - begin);
        }
        void appendURL(std::string_view utf8)
        {
            urlBytes.append(utf8);
            urlEnds.push_back(urlBytes.size());
        }
        void append(const Moment& moment);
        // Appends the moments of a later stretch of time.
        void append(Timeline&& later);
    };

    // The moments from `since` (to before `until` when given), clipboard and
    // other displays left out, in time order.
    static Timeline moments(Connection& reader, const QDateTime& since, const std::optional<QDateTime>& until = std::nullopt);
    // The same from `since` on, read as `parts` stretches of time at once on
    // as many of the database's readers (at most its readers but one).
    static Timeline moments(Database& database, const QDateTime& since, const QDateTime& now, int parts);
    static constexpr int kReadParts = 4;
    static ProjectContext compute(const QString& name, const QStringList& terms, const QDateTime& since, const QList<Moment>& moments,
                                  const QStringList& meetings, const QStringList& openErrors);
    static ProjectContext compute(const QString& name, const QStringList& terms, const QDateTime& since, const Timeline& moments,
                                  const QStringList& meetings, const QStringList& openErrors);
    // 59 -> "59 min", 125 -> "2 h 05 min".
    static QString minutesText(int minutes);
    // The local day in the abbreviated style without a time, e.g. "Dec 12, 2025".
    static QString dayLabel(const QDateTime& at);
};

} // namespace tavrik

// A list of moments grows by moving bytes, not copies.
Q_DECLARE_TYPEINFO(tavrik::ProjectContext::Moment, Q_RELOCATABLE_TYPE);
