#pragma once

#include <QByteArray>
#include <QUrl>

#include <chrono>
#include <optional>

namespace tavrik {

// One HTTP POST whose answer matters only by its status. A redirect is never
// followed: its own 3xx status is the answer. Blocking; any thread.
class HttpPost {
public:
    struct Request {
        QUrl url;
        QByteArray contentType;
        QByteArray body;
        std::chrono::seconds timeout{20};
    };

    virtual ~HttpPost() = default;
    // The answer's status; nothing on a transport failure or time-out.
    virtual std::optional<int> post(const Request& request) = 0;
};

} // namespace tavrik
