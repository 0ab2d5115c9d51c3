#pragma once

#include <QString>
#include <QStringList>

namespace tavrik {

// What the user typed into the search field. The query language (app:, title:,
// dates, kinds) grows here on top of the database's tokenizer.
struct ParsedQuery {
    // The full-text query builders' tokenizer (see `FtsQuery::tokenize`).
    static QStringList tokenize(const QString& text);
};

} // namespace tavrik
