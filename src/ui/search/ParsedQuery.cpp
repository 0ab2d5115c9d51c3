#include "ui/search/ParsedQuery.h"

namespace tavrik {

QStringList ParsedQuery::tokenize(const QString& text)
{
    QStringList tokens;
    QString current;
    bool quoted = false;
    for (const QChar c : text) {
        if (c == u'"') {
            quoted = !quoted;
            current.append(c);
        } else if (!quoted && c.isSpace()) {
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
