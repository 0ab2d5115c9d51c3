#pragma once

#include <QString>
#include <QStringList>

namespace tavrik {

// The tokenizer of the full-text query builders (`Database::ftsQuery`) and of
// the search field's query language (`ParsedQuery::tokenize`), written once so
// the two cannot cut a query differently.
struct FtsQuery {
    // Cuts at white space outside double quotes. A quote toggles quoting and stays
    // in its token, so `"quarterly report" plan` gives `"quarterly report"` and `plan`;
    // an unterminated quote keeps the rest of the text, spaces included, as one token.
    static QStringList tokenize(const QString& text);
};

} // namespace tavrik
