#include "database/Graphemes.h"

#include <QTextBoundaryFinder>

namespace tavrik::detail {

qsizetype graphemeCount(QStringView text)
{
    if (text.isEmpty())
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

QString graphemePrefix(QStringView text, qsizetype count)
{
    if (count <= 0 || text.isEmpty())
        return QString();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    qsizetype taken = 0;
    qsizetype position = 0;
    while (taken < count) {
        const qsizetype next = finder.toNextBoundary();
        if (next == -1)
            break;
        position = next;
        ++taken;
    }
    return text.left(position).toString();
}

} // namespace tavrik::detail
