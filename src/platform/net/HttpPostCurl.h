#pragma once

#include "platform/net/HttpPost.h"

namespace tavrik {

// HttpPost over HttpExchange: HTTP and HTTPS only, no cookies, no proxy from the
// environment, the system's CA store (or `caFile`), and no header beyond
// Content-Type and the ones HTTP/1.1 requires.
class HttpPostCurl final : public HttpPost {
public:
    explicit HttpPostCurl(QByteArray caFile = {});
    std::optional<int> post(const Request& request) override;

private:
    QByteArray m_caFile;
};

} // namespace tavrik
