#pragma once

#include <QLocale>
#include <QString>

#include <cstdint>
#include <exception>

namespace tavrik {

// A size as file managers show it: 1000-based units in the locale ("1.5 MB").
QString fileSizeText(std::int64_t bytes, const QLocale& locale = QLocale());

// The sentence to show for a failure: a user-facing error's own, else the
// exception's text after `fallback`.
QString failureSentence(const std::exception_ptr& failure, const QString& fallback);

} // namespace tavrik
