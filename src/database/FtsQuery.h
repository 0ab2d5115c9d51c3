#pragma once

// Turning typed words and questions into FTS5 MATCH expressions (pure), shared
// by the word searches over captures, transcripts and documents, and the one
// tokenizer of those builders and of the search field's query language.

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace tavrik {

// The all-terms form ANDs quoted phrases, the last one a prefix when typed and at
// least `minimumPrefixLength` characters long; the any-term form ORs the
// meaningful words of a question. Nothing to search for gives no expression.
std::optional<QString> ftsQuery(const QString& text, qint64 minimumPrefixLength);
std::optional<QString> ftsAnyTermQuery(const QString& text);
// The typed capture search's MATCH text: `expression` (an ftsQuery result) in
// parentheses, behind a column filter on the bundle identifier's words and a
// prefix-phrase filter on the window title for each title term.
QString captureMatchExpression(const QString& expression, const std::optional<QString>& bundleID, const QStringList& titleTerms);
// Runs of letters and digits; views into `text`, which must outlive them.
QList<QStringView> wordTokens(QStringView text);
const QSet<QString>& stopWords();

// Written once so the query builders and `ParsedQuery::tokenize` cannot cut a
// query differently.
struct FtsQuery {
    // Cuts at white space outside double quotes, reading user-perceived
    // characters. A quote toggles quoting and stays in its token, so
    // `"quarterly report" plan` gives `"quarterly report"` and `plan`; an
    // unterminated quote keeps the rest of the text, spaces included, as one token.
    // Control characters separate like white space (inside quotes they become
    // a space).
    static QStringList tokenize(const QString& text);
};

} // namespace tavrik
