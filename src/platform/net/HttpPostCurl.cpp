#include "platform/net/HttpPostCurl.h"

#include <curl/curl.h>

#include <memory>

namespace tavrik {

namespace {

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

size_t discard(char*, size_t size, size_t count, void*)
{
    return size * count;
}

} // namespace

HttpPostCurl::HttpPostCurl(QByteArray caFile)
    : m_caFile(std::move(caFile))
{
    // Thread-safe since libcurl 7.84; a no-op after the first call.
    curl_global_init(CURL_GLOBAL_DEFAULT);
}

std::optional<int> HttpPostCurl::post(const Request& request)
{
    const std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy)
        return std::nullopt;
    CURL* handle = easy.get();
    const QByteArray url = request.url.toEncoded();
    std::unique_ptr<curl_slist, ListDeleter> headers(curl_slist_append(nullptr, "Content-Type: " + request.contentType));
    // libcurl would add "Expect: 100-continue" and "Accept: */*" of its own.
    headers.reset(curl_slist_append(headers.release(), "Expect:"));
    headers.reset(curl_slist_append(headers.release(), "Accept:"));
    if (!headers)
        return std::nullopt;

    curl_easy_setopt(handle, CURLOPT_URL, url.constData());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_POST, 1L);
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.body.constData());
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, long(request.timeout.count()));
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, discard);
    if (!m_caFile.isEmpty())
        curl_easy_setopt(handle, CURLOPT_CAINFO, m_caFile.constData());

    if (curl_easy_perform(handle) != CURLE_OK)
        return std::nullopt;
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    return int(status);
}

} // namespace tavrik
