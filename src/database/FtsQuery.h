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

// Whether a term also matches the forms recognition may have read it as
// (0 and o, 1 and l and i, rn and m). Screen text read from pixels is stored
// as read; a typed word is spelt right, so the search meets it halfway.
// Many ordinary words are another's misread form (mail and mall, corn and
// "com"), so `likely` gives forms only to terms that look like what a screen
// misreads: those holding a digit or an identifier's punctuation.
enum class Misreadings { excluded, likely, included };

// The all-terms form ANDs quoted phrases, the last one a prefix when typed and at
// least `minimumPrefixLength` characters long; the any-term form ORs the
// meaningful words of a question. With misreadings each unquoted term becomes
// its phrase OR'ed with its misread phrases, the term's own phrase first; a
// misread form is a whole word, never a prefix. Nothing to search for gives no
// expression.
std::optional<QString> ftsQuery(const QString& text, qint64 minimumPrefixLength, Misreadings misreadings = Misreadings::included);
std::optional<QString> ftsAnyTermQuery(const QString& text, Misreadings misreadings = Misreadings::included);
// Whether `term` looks like what recognition misreads: it holds a digit, or
// punctuation between its letters (a path, an address, a ticket key).
bool looksMisreadable(QStringView term);
// `term` first, then the forms it may have been misread as, fewest changes
// first, at most `limit` in all. Only ASCII letters and digits change, compared
// without case (as the index folds it); one carrying a combining mark stays.
QStringList misreadForms(const QString& term, qsizetype limit);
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
