#pragma once

#include "database/Statement.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace tavrik {

// Where a stored text came from; stored in capture.source by its raw value.
// Lives with the database, the lowest library that stores and filters on it;
// the capture subsystem uses it from here.
enum class TextSource { accessibility, ocr, clipboard };

// "ax", "ocr", "clipboard".
QString rawValue(TextSource source);
// Exact match only (no trimming, letter case counts); nothing for any other text.
std::optional<TextSource> textSourceFromRaw(QStringView raw);

template <>
struct StoredEnum<TextSource> {
    static QString rawValue(TextSource value) { return tavrik::rawValue(value); }
    static std::optional<TextSource> fromRaw(QStringView raw) { return textSourceFromRaw(raw); }
};

} // namespace tavrik
