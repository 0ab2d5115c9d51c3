#pragma once

#include <QLocale>
#include <QString>

namespace tavrik {

// The noun of a count: `singular` for exactly one (and minus one), `plural`
// for every other count, nought included ("0 rows", "1 row", "2 rows").
// Every count the screens show goes through here, so none reads "1 rows" or
// "note(s)".
QString countNoun(qint64 count, const QString& singular, const QString& plural);

// The count, a space and its noun: "1 row", "1204 rows"; the digits are
// plain unless a locale is given ("1,204 rows").
QString countText(qint64 count, const QString& singular, const QString& plural, const QLocale& locale = QLocale::c());

} // namespace tavrik
