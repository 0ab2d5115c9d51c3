#pragma once

#include "common/Calendar.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>
#include <optional>

namespace tavrik {

class Clock;
class Database;

// The welcome of a new memory: how much of the first stretch of use was
// remembered, in which apps and on which sites, and questions to try.
// Computed anew on every call, without a model.
struct FirstHour {
    int minutes = 0;
    QStringList apps; // at most 4 names, most time first
    QStringList appIDs; // the ids of `apps`, for the browser test
    QStringList sites; // at most 3 hosts, most seen first
    QStringList questions; // 2 or 3

    bool operator==(const FirstHour&) const = default;

    // Nothing unless the oldest capture is 1 to 72 hours old and its first 75
    // minutes credit at least 10 minutes of screen. Reads on this thread.
    static std::optional<FirstHour> build(Database& database, const QDateTime& now, const Calendar& calendar);
    static QStringList suggestedQuestions(const QStringList& apps, const QStringList& appIDs, const QStringList& sites);
    static QString summary(int minutes, const QStringList& apps, const QStringList& sites, const QLocale& locale = QLocale());

    // The one-time notification, considered after every stored batch of
    // captures (on the writer's thread), at most once every five minutes.
    class Check {
    public:
        struct Hooks {
            std::function<bool()> notified; // the firstHourNotified setting
            std::function<void()> setNotified;
            std::function<void(const QString& title, const QString& body)> post;
            std::function<Calendar()> calendar; // Calendar::current() when empty
        };
        Check(const Clock& clock, Hooks hooks);
        void notifyIfDue(Database& database);

        static inline const QString kTitle = QStringLiteral("Your first hour with Tavrik");
        static inline const QString kIdentifier = QStringLiteral("first-hour");

    private:
        const Clock& m_clock;
        Hooks m_hooks;
        std::mutex m_mutex;
        QDateTime m_nextCheck; // invalid: the distant past
    };
};

} // namespace tavrik
