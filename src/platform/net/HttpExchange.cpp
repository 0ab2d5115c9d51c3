#include "platform/net/HttpExchange.h"

#include <curl/curl.h>
#include <openssl/crypto.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include <unistd.h>

namespace tavrik {

namespace {

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

// Header lines may carry a key: wiped before they are freed.
struct ListDeleter {
    void operator()(curl_slist* list) const
    {
        for (curl_slist* node = list; node; node = node->next)
            OPENSSL_cleanse(node->data, std::strlen(node->data));
        curl_slist_free_all(list);
    }
};
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;

bool append(HeaderList& list, const char* line)
{
    curl_slist* grown = curl_slist_append(list.get(), line);
    if (!grown)
        return false;
    list.release();
    list.reset(grown);
    return true;
}

struct Transfer {
    const HttpExchange::Request* request = nullptr;
    QByteArray body;
    bool tooLong = false;
    std::exception_ptr refusal;
    qint64 readOffset = 0; // of the streamed body
    qint64 reported = 0; // sent bytes last given to uploadProgress
};

size_t collect(char* data, size_t size, size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    if (transfer->body.size() + qsizetype(bytes) > HttpExchange::kMaxBodyBytes) {
        transfer->tooLong = true;
        return 0;
    }
    transfer->body.append(data, qsizetype(bytes));
    return bytes;
}

int progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded)
{
    auto* transfer = static_cast<Transfer*>(user);
    const HttpExchange::Request& request = *transfer->request;
    if (request.uploadProgress && uploaded > transfer->reported) {
        transfer->reported = qint64(uploaded);
        try {
            request.uploadProgress(transfer->reported, request.bodyDescriptor >= 0 ? request.bodySize : request.body.size());
        } catch (...) {
            transfer->refusal = std::current_exception();
            return 1;
        }
    }
    return request.cancel.isCancelled() ? 1 : 0;
}

size_t readBody(char* buffer, size_t size, size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    const HttpExchange::Request& request = *transfer->request;
    const qint64 wanted = std::min<qint64>(qint64(size * count), request.bodySize - transfer->readOffset);
    if (wanted <= 0)
        return 0;
    ssize_t got;
    do {
        got = ::pread(request.bodyDescriptor, buffer, size_t(wanted), off_t(transfer->readOffset));
    } while (got < 0 && errno == EINTR);
    // A file that shrank or cannot be read ends the exchange rather than
    // sending less than was announced.
    if (got <= 0)
        return CURL_READFUNC_ABORT;
    transfer->readOffset += got;
    return size_t(got);
}

// libcurl rewinds a body it must send again (an authentication round, a
// reused connection); the only place it asks for is the start.
int seekBody(void* user, curl_off_t offset, int origin)
{
    auto* transfer = static_cast<Transfer*>(user);
    if (origin != SEEK_SET || offset < 0 || offset > transfer->request->bodySize)
        return CURL_SEEKFUNC_FAIL;
    transfer->readOffset = qint64(offset);
    return CURL_SEEKFUNC_OK;
}

int beforeSend(void* user, char* peerAddress, char* localAddress, int peerPort, int localPort)
{
    auto* transfer = static_cast<Transfer*>(user);
    try {
        transfer->request->beforeSend(
            HttpExchange::Connection{QString::fromLatin1(peerAddress), peerPort, QString::fromLatin1(localAddress), localPort});
    } catch (...) {
        // A C callback must not unwind through libcurl; rethrown after the transfer.
        transfer->refusal = std::current_exception();
        return CURL_PREREQFUNC_ABORT;
    }
    return CURL_PREREQFUNC_OK;
}

} // namespace

HttpExchange::TransportError::TransportError(int curlCode)
    : m_curlCode(curlCode)
{
}

const char* HttpExchange::TransportError::what() const noexcept
{
    return curl_easy_strerror(CURLcode(m_curlCode));
}

QString HttpExchange::TransportError::sentence() const
{
    switch (CURLcode(m_curlCode)) {
    case CURLE_OPERATION_TIMEDOUT:
        return QStringLiteral("The request timed out.");
    case CURLE_COULDNT_RESOLVE_HOST:
        return QStringLiteral("The server's address could not be found.");
    case CURLE_COULDNT_CONNECT:
        return QStringLiteral("Could not connect to the server.");
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CACERT_BADFILE:
        return QStringLiteral("A secure connection to the server could not be made.");
    default:
        return QStringLiteral("The connection to the server failed.");
    }
}

HttpExchange::Response HttpExchange::perform(const Request& request)
{
    // Thread-safe since libcurl 7.84; a no-op after the first call.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    const std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy)
        throw TransportError(CURLE_OUT_OF_MEMORY);
    CURL* handle = easy.get();

    HeaderList headers;
    // libcurl would add "Expect: 100-continue" and "Accept: */*" of its own.
    bool built = append(headers, "Expect:") && append(headers, "Accept:");
    for (const QByteArray& line : request.headers)
        built = built && append(headers, line.constData());
    if (!request.secretHeader.empty()) {
        SecureBytes line(request.secretHeader.size() + 1);
        std::memcpy(line.data(), request.secretHeader.data(), request.secretHeader.size());
        line.data()[request.secretHeader.size()] = 0;
        built = built && append(headers, reinterpret_cast<const char*>(line.data()));
    }
    HeaderList connectTo;
    for (const QByteArray& entry : request.connectTo)
        built = built && append(connectTo, entry.constData());
    if (!built)
        throw TransportError(CURLE_OUT_OF_MEMORY);
    request.cancel.throwIfCancelled();

    Transfer transfer;
    transfer.request = &request;
    const QByteArray url = request.url.toEncoded();
    curl_easy_setopt(handle, CURLOPT_URL, url.constData());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, request.protocols.constData());
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(handle, CURLOPT_NETRC, long(CURL_NETRC_IGNORED));
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(handle, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, progress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
    if (connectTo)
        curl_easy_setopt(handle, CURLOPT_CONNECT_TO, connectTo.get());
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, long(request.timeout.count()));
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    const bool streamed = request.method == "PUT" && request.bodyDescriptor >= 0;
    if (streamed) {
        curl_easy_setopt(handle, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(handle, CURLOPT_READFUNCTION, readBody);
        curl_easy_setopt(handle, CURLOPT_READDATA, &transfer);
        curl_easy_setopt(handle, CURLOPT_SEEKFUNCTION, seekBody);
        curl_easy_setopt(handle, CURLOPT_SEEKDATA, &transfer);
        curl_easy_setopt(handle, CURLOPT_INFILESIZE_LARGE, curl_off_t(request.bodySize));
    } else if (request.method == "POST" || (request.method != "GET" && !request.body.isEmpty())) {
        curl_easy_setopt(handle, CURLOPT_POST, 1L);
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.body.constData());
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
    } else {
        curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    }
    if (request.method == "PATCH" || request.method == "PUT" || request.method == "DELETE")
        curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request.method.constData());
    if (!request.caFile.isEmpty())
        curl_easy_setopt(handle, CURLOPT_CAINFO, request.caFile.constData());
    if (request.beforeSend) {
        curl_easy_setopt(handle, CURLOPT_PREREQFUNCTION, beforeSend);
        curl_easy_setopt(handle, CURLOPT_PREREQDATA, &transfer);
    }

    const CURLcode code = curl_easy_perform(handle);
    if (transfer.refusal)
        std::rethrow_exception(transfer.refusal);
    if (code == CURLE_ABORTED_BY_CALLBACK && request.cancel.isCancelled())
        throw CancelledError();
    if (code != CURLE_OK)
        throw TransportError(transfer.tooLong ? CURLE_FILESIZE_EXCEEDED : code);

    Response response;
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    response.status = int(status);
    response.body = std::move(transfer.body);
    char* target = nullptr;
    if (status >= 300 && status < 400 && curl_easy_getinfo(handle, CURLINFO_REDIRECT_URL, &target) == CURLE_OK && target)
        response.redirectTarget = QUrl(QString::fromUtf8(target), QUrl::StrictMode);
    return response;
}

} // namespace tavrik
