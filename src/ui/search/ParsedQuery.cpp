#include "ui/search/ParsedQuery.h"

#include "database/FtsQuery.h"

namespace tavrik {

QStringList ParsedQuery::tokenize(const QString& text)
{
    return FtsQuery::tokenize(text);
}

} // namespace tavrik
