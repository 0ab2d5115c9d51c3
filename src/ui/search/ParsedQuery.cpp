#include "ui/search/ParsedQuery.h"

#include "common/Text.h"

namespace tavrik {

QStringList ParsedQuery::tokenize(const QString& text)
{
    QStringList tokens;
    QString current;
    bool quoted = false;
    // Every white-space character lies in the BMP, so UTF-16 units suffice here.
    for (const QChar c : text) {
        if (c == u'"') {
            quoted = !quoted;
            current.append(c);
        } else if (!quoted && isWhiteSpace(c.unicode())) {
            if (!current.isEmpty()) {
                tokens.append(current);
                current.clear();
            }
        } else {
            current.append(c);
        }
    }
    if (!current.isEmpty())
        tokens.append(current);
    return tokens;
}

} // namespace tavrik
