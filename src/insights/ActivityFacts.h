#pragma once

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>
#include <QTimeZone>
#include <QStringList>

#include <optional>

namespace tavrik {

class Clock;
class Database;
struct Calendar;

// Real numbers for questions about the user's own time ("what did I work
// on", "kaç saat"): screen time per app, time per project from the
// half-hour write-ups, the meetings of the period and what was decided and
// promised in them, as a short block the model is told to use.
namespace ActivityFacts {

struct App {
    QString name;
    double seconds = 0;
};
struct Block {
    QString project;
    QStringList apps;
    QString title;
    double seconds = 0;
};
struct Meeting {
    QString title;
    int minutes = 0;
};
struct Promise {
    QString text;
    std::optional<QString> owner;
    bool done = false;
};

struct Input {
    QDateTime from;
    QDateTime to;
    QList<App> apps; // most seconds first
    QList<Block> blocks; // newest first
    QList<Meeting> meetings; // oldest first
    QStringList decisions;
    QList<Promise> promises;
};

// The phrases that make a question one about the user's time when it names
// no period of its own.
const QStringList& timePhrases();

// The fact block, or nothing when no fact line results; dates in `locale`
// and `timeZone`.
std::optional<QString> render(const QString& question, const Input& input, const QLocale& locale = QLocale(),
                              const QTimeZone& timeZone = QTimeZone::systemTimeZone());

// The facts of [from, to] from the database, or nothing when the period has
// no screen time or the time report cannot be read. Blocking reads.
std::optional<Input> gather(Database& database, const QDateTime& from, const QDateTime& to, const Calendar& calendar);

// The block for a question: over `window` when given, else the period the
// question names, else the last 14 days when it asks about the user's time;
// nothing otherwise. Never fails.
std::optional<QString> forQuestion(const QString& question, const std::optional<std::pair<QDateTime, QDateTime>>& window,
                                   Database& database, const Clock& clock, const Calendar& calendar, const QLocale& locale = QLocale());

} // namespace ActivityFacts

} // namespace tavrik
