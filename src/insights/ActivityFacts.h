#pragma once

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <optional>

namespace tavrik {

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

// The fact block, or nothing when no fact line results; dates in `locale`.
std::optional<QString> render(const QString& question, const Input& input, const QLocale& locale = QLocale());

} // namespace ActivityFacts

} // namespace tavrik
