#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace tavrik {

// When the file was made: its birth time where the file system keeps one,
// else its last modification; nothing when it cannot be examined.
std::optional<QDateTime> fileCreationDate(const QString& path);

} // namespace tavrik
