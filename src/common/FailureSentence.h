#pragma once

#include "common/UserFacingError.h"

#include <QString>

#include <exception>

namespace tavrik {

// What a caught failure tells the user: a UserFacingError's sentence, else a
// std::exception's description, else "An unknown error occurred.".
// A caught std::exception: its UserFacingError sentence, else its description.
inline QString sentenceOf(const std::exception& error)
{
    if (const auto* facing = dynamic_cast<const UserFacingError*>(&error))
        return facing->sentence();
    return QString::fromUtf8(error.what());
}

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
