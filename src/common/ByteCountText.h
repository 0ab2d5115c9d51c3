#pragma once

#include <QLocale>
#include <QString>

#include <cstdint>

namespace tavrik {

// A size as file managers write one: decimal units (1 KB = 1000 bytes), whole
// bytes and kilobytes, one decimal for megabytes, two from gigabytes on,
// trailing zeros dropped ("574 MB", "333.6 MB", "1.11 GB"), nothing or less
// reads "Zero KB". Every size on every screen goes through here, so one
// file never reads "574.04 MB" in one window and "574 MB" in another.
QString byteCountText(std::int64_t bytes, const QLocale& locale = QLocale());

} // namespace tavrik
