#pragma once

#include <QString>

namespace tavrik {

// An error that carries the sentence the user is shown, so the place that
// handles it needs no table of error types. Mixed into the small error types
// of the subsystems beside their std::exception base; catch it as
// `const UserFacingError&` and show sentence().
class UserFacingError {
public:
    virtual ~UserFacingError() = default;
    virtual QString sentence() const = 0;
};

} // namespace tavrik
