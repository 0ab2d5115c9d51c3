#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace tavrik {

struct Calendar;

// A day as a list heading names it: "Today", "Yesterday", else the locale's
// long date with its weekday for a day of this year, and with its year but no
// weekday for an earlier one (a weekday places a recent day; years back it
// is noise beside the year).
QString dayTitle(const QDateTime& day, const Calendar& calendar, const QDateTime& now, const QLocale& locale = QLocale());

} // namespace tavrik
