#pragma once

#include "database/SearchHit.h"
#include "database/SkillRecord.h"

#include <QHash>
#include <QList>
#include <QLocale>
#include <QString>
#include <QTimeZone>

#include <cstdint>
#include <functional>
#include <optional>

namespace tavrik {

class Clock;
class Database;

// A custom tool is a prompt of the user's own that AI clients call through
// the MCP server: the caller's input goes into the prompt, and the chosen
// model answers from the memories of the tool's look-back period only.
namespace customtools {

inline const QString kModelUnavailable = QStringLiteral("The local model is not available (Settings \u2192 Models \u2192 Model).");

// "custom_" and the folded name, its first 40 characters; "custom_tool_"
// and the id (0 when never saved) when the name has no letter or number.
QString toolName(const CustomToolRecord& tool);

// The name each stored tool is called by, by id, unique among them: the
// oldest keeps its toolName; a later one whose name is taken (by a toolName
// or by a name given here) gets "_" and its id, then "_2", "_3", ... when
// that is taken too. Tools without an id are left out.
QHash<std::int64_t, QString> callableNames(const QList<CustomToolRecord>& tools);

// The three starter tools, built once (their createdAt: the first use).
const QList<CustomToolRecord>& presets();

// One memory as the model sees it, numbered for citing as [n]: the head line
// (app, title, the address in parentheses when there is one, the time) and up
// to 1,000 characters of the capture's full text, or of its snippet when the
// text cannot be read.
QString memoryLine(int number, const SearchHit& hit, Database& database, const QLocale& locale, const QTimeZone& timeZone);

struct RunServices {
    Clock* clock = nullptr; // the system clock when null
    // The chosen model; nothing when it cannot answer. Blocking.
    std::function<std::optional<QString>(const QString& system, const QString& user)> respond;
    // The English name of the language a text is written in.
    std::function<QString(QStringView text)> languageName;
    QLocale locale;
    QTimeZone timeZone = QTimeZone::systemTimeZone();
};

struct ToolRun {
    QString output; // the model's answer, or kModelUnavailable
    QList<SearchHit> memories; // what the model was given, in its numbering
};

// Runs a tool over the open store; blocking, any thread but the main one.
// Never fails: unreadable memories are left out and a silent model gives
// kModelUnavailable.
ToolRun run(const CustomToolRecord& tool, const QString& input, Database& database, const RunServices& services);

} // namespace customtools
} // namespace tavrik
