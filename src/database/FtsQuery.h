#pragma once

// Turning typed words and questions into FTS5 MATCH expressions (pure), shared
// by the word searches over captures, transcripts and documents.

#include <QList>
#include <QSet>
#include <QString>
#include <QStringView>

#include <optional>

namespace tavrik {

// The all-terms form ANDs quoted phrases, the last one a prefix when typed and at
// least `minimumPrefixLength` characters long; the any-term form ORs the
// meaningful words of a question. Nothing to search for gives no expression.
std::optional<QString> ftsQuery(const QString& text, qint64 minimumPrefixLength);
std::optional<QString> ftsAnyTermQuery(const QString& text);
// Runs of letters and digits; views into `text`, which must outlive them.
QList<QStringView> wordTokens(QStringView text);
const QSet<QString>& stopWords();

} // namespace tavrik
