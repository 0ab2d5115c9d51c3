#pragma once

#include "database/LibraryStore.h"
#include "database/Records.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <array>
#include <memory>

namespace tavrik {

struct Calendar;
class Database;

// One person who came up in the Life page's fourteen days, from the names
// given to meeting voices and the person names read on screen.
struct LifePerson {
    QString name; // as first gathered
    QString detail; // "In <meeting title>" / "In a meeting" / "Seen in <app>"
    QDateTime lastSeen;
    std::array<bool, 14> days{}; // index 0: the window's first day

    bool operator==(const LifePerson&) const = default;
};

// One project or organisation named by the window's activity blocks.
struct LifeTopic {
    QString name; // as the newest naming block writes it
    QString latest; // that block's title
    QString detail; // that block's summary
    int blocks = 0;
    QDateTime lastSeen; // that block's start
    std::array<bool, 14> days{};

    bool operator==(const LifeTopic&) const = default;
};

// The day index of `at` in the window starting at `windowStart`: whole local
// days between the two day starts; -1 outside 0 to 13.
int lifeDayIndex(const QDateTime& windowStart, const QDateTime& at, const Calendar& calendar);

// At most 40 people, most active first. Reads the database off the main
// thread; a failed read is a day without captures.
QList<LifePerson> gatherPeople(const QList<MeetingRecord>& meetings, const QDateTime& windowStart, Database& database,
                               const Calendar& calendar);
QList<LifeTopic> gatherProjects(const QList<ActivityBlockRecord>& blocks, const QDateTime& windowStart, const Calendar& calendar);
QList<LifeTopic> gatherOrganizations(const QList<ActivityBlockRecord>& blocks, const QDateTime& windowStart, const Calendar& calendar);

} // namespace tavrik
