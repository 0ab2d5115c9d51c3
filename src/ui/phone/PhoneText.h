#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace tavrik {

// The connection line of a paired phone at `now`: "Not connected yet"
// without a last connection, else "Last connected " and how long ago in
// words ("just now", "5 minutes ago", "yesterday", "3 weeks ago"). Counted
// in elapsed time and truncated; a time ahead of `now` (a clock set back)
// reads "just now".
QString connectionLine(const std::optional<QDateTime>& lastSeen, const QDateTime& now);

} // namespace tavrik
