#pragma once

// Internal to the database library: user-perceived characters (grapheme
// clusters), the unit of the text budgets and cuts that the stored texts and
// live events promise.

#include <QString>
#include <QStringView>

namespace tavrik::detail {

qsizetype graphemeCount(QStringView text);
// The first `count` user-perceived characters; never cuts inside one.
QString graphemePrefix(QStringView text, qsizetype count);

} // namespace tavrik::detail
