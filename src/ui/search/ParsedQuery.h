#pragma once

#include <QString>
#include <QStringList>

namespace tavrik {

// What the user typed into the search field. The query language (app:, title:,
// dates, kinds) grows here; the database's full-text builder relies only on
// `tokenize`, so its contract must not drift.
struct ParsedQuery {
    // Cuts at whitespace outside double quotes. A quote toggles quoting and stays
    // in its token, so `"quarterly report" plan` gives `"quarterly report"` and `plan`;
    // an unterminated quote keeps the rest of the text, spaces included, as one token.
    static QStringList tokenize(const QString& text);
};

} // namespace tavrik
