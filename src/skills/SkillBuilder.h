#pragma once

#include "database/SkillRecord.h"
#include "database/TimelineEntry.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <optional>

namespace tavrik {

class Clock;
class Database;
class LanguageRecognizer;
class LocalModel;

// Turns what the user did between two moments into a skill: the period's log
// from the store, a how-to written by the chosen model, or a plain sketch of
// the log when no model gives a usable answer. Never writes to the store.
namespace SkillBuilder {

struct GeneratedSkill {
    QString name;
    QString description;
    QString whenToUse;
    QStringList steps;
    QStringList apps;
    QStringList pitfalls;
    bool operator==(const GeneratedSkill&) const = default;
};

// The shape handed to the model, 195 bytes of UTF-8.
inline const QString kJSONShape =
    QStringLiteral(R"({"name": "short imperative title, max 6 words", "description": "one sentence: what this skill does and when", )"
                   R"("whenToUse": "1-2 sentences", "steps": ["…"], "apps": ["…"], "pitfalls": ["…"]})");

// Built once, in the user's first preferred language.
const QString& systemPrompt(LanguageRecognizer& recognizer);

struct Services {
    LocalModel* model = nullptr; // none: the sketch
    LanguageRecognizer* recognizer = nullptr; // English when none
    Clock* clock = nullptr; // the system clock when null
    QLocale locale;
    QTimeZone timeZone = QTimeZone::systemTimeZone();
};

// Blocking; any thread but the main one. Nothing when the period holds
// nothing or cannot be read.
std::optional<SkillRecord> build(Database& database, const QDateTime& start, const QDateTime& end, const Services& services);

// The chosen model's answer, or the sketch; never fails. `windows` are the
// period's distinct app windows in the order first seen, for the sketch.
GeneratedSkill generate(const QString& log, const QString& period, const QList<AppWindow>& windows, const Services& services);
// Apps from the log's head; one step per distinct window, never the text
// that was on screen: without a model that text is no instruction.
GeneratedSkill fallbackSkill(const QString& log, const QList<AppWindow>& windows);
QString body(const GeneratedSkill& skill);
// "Period: …\nLog:\n…"
QString userPrompt(const QString& log, const QString& period);

} // namespace SkillBuilder
} // namespace tavrik
