#pragma once

#include <QString>

#include <exception>

namespace tavrik {

// What a failed action of a Connect card tells the user: the sentence of a
// user-facing error, else the error's own description.
QString errorDescription(const std::exception_ptr& failure);

} // namespace tavrik
