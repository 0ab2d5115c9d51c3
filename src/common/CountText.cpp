#include "common/CountText.h"

namespace tavrik {

QString countNoun(qint64 count, const QString& singular, const QString& plural)
{
    return count == 1 || count == -1 ? singular : plural;
}

QString countText(qint64 count, const QString& singular, const QString& plural, const QLocale& locale)
{
    return locale.toString(count) + u' ' + countNoun(count, singular, plural);
}

} // namespace tavrik
