#pragma once

#include "common/UserFacingError.h"

#include <QString>

#include <exception>

namespace tavrik {

// What a caught failure tells the user: a UserFacingError's sentence, else a
// std::exception's description, else "An unknown error occurred.".
inline QString sentenceOf(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const UserFacingError& error) {
        return error.sentence();
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
    }
    return QStringLiteral("An unknown error occurred.");
}

} // namespace tavrik
