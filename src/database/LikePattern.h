#pragma once

#include <QString>

namespace tavrik {

// A LIKE pattern that finds `term` anywhere, with the term's own % and _ (and
// the escape character) taken literally, so a search word never acts as a
// wildcard. Bind it as a parameter and use it with " ESCAPE '\'".
QString likeContainsPattern(const QString& term);

} // namespace tavrik
