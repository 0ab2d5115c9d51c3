#pragma once

#include "platform/intents/ApplicationActions.h"

#include <optional>

namespace tavrik {

// Requests made in-process, as the bus would hand them on.
class ApplicationActionsFake : public ApplicationActions {
public:
    // False when the handler refused the action. The answer lands in
    // `answer` once the handler responds.
    bool activate(const Request& request)
    {
        answer.reset();
        return dispatch(request, [this](const QString& text) { answer = text; });
    }

    std::optional<QString> answer;
};

} // namespace tavrik
