#pragma once

#include <QDateTime>

namespace tavrik {

// A closed stretch of time, both ends inclusive.
struct DateSpan {
    QDateTime start;
    QDateTime end;

    bool operator==(const DateSpan&) const = default;
};

} // namespace tavrik
