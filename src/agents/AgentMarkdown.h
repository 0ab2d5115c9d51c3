#pragma once

#include "common/UserFacingError.h"
#include "database/Records.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace tavrik {

// The agent file: UTF-8 Markdown whose front matter ("---" lines of
// key: value) carries the settings and whose body is the instructions.
// Read by the editor, the import and the plugin installer; written by the
// editor and the export.
namespace agentmarkdown {

// A file the parser refuses; sentence() is what the user is shown.
class ParseError : public SentenceError {
public:
    using SentenceError::SentenceError;
};

// "sun", "mon", … "sat": weekday 1 (Sunday) to 7.
const QStringList& weekdayTokens();

// The agent the text describes, on top of `base` (which supplies what the
// file leaves out; the watched word or app, the destination and the
// look-back are cleared first). Throws ParseError; the first error ends it.
WorkflowRecord parse(const QString& text, const WorkflowRecord& base);

// The agent as file text; parse(render(a), a) gives `a` back for any agent
// the file can describe.
QString render(const WorkflowRecord& agent);

// "8", "8:30", "08:45" → 8; nothing unless the first piece is 0 … 23.
std::optional<int> parseHour(const QString& text);
// true/yes/on, false/no/off (already lower-cased); nothing otherwise.
std::optional<bool> parseBool(const QString& text);

} // namespace agentmarkdown
} // namespace tavrik
