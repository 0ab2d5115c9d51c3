#pragma once

#include "common/UserFacingError.h"

namespace tavrik {

// A send that cannot be made (unusable stored settings, a draft that cannot
// be formed); the message is what the user is shown.
class ConnectorError : public SentenceError {
public:
    using SentenceError::SentenceError;
};

} // namespace tavrik
