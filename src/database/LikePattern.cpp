#include "database/LikePattern.h"

namespace tavrik {

QString likeContainsPattern(const QString& term)
{
    QString pattern;
    pattern.reserve(term.size() + 2);
    pattern.append(u'%');
    for (const QChar c : term) {
        if (c == u'\\' || c == u'%' || c == u'_')
            pattern.append(u'\\');
        pattern.append(c);
    }
    pattern.append(u'%');
    return pattern;
}

} // namespace tavrik
