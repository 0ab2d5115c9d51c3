#include "platform/net/HttpPostCurl.h"

#include "platform/net/HttpExchange.h"

namespace tavrik {

HttpPostCurl::HttpPostCurl(QByteArray caFile)
    : m_caFile(std::move(caFile))
{
}

std::optional<int> HttpPostCurl::post(const Request& request)
{
    HttpExchange::Request exchange;
    exchange.method = "POST";
    exchange.url = request.url;
    exchange.headers = {"Content-Type: " + request.contentType};
    exchange.body = request.body;
    exchange.timeout = request.timeout;
    exchange.protocols = "http,https";
    exchange.caFile = m_caFile;
    try {
        return HttpExchange::perform(exchange).status;
    } catch (const HttpExchange::TransportError&) {
        return std::nullopt;
    }
}

} // namespace tavrik
