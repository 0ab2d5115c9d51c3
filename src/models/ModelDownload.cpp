#include "models/ModelDownload.h"

#include <QCryptographicHash>
#include <QFile>

#include <curl/curl.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace tavrik {

namespace {

constexpr int kMaxRedirects = 5;
constexpr long kStallSeconds = 60; // the transfer ends when nothing arrives this long

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

class FileDescriptor {
public:
    explicit FileDescriptor(int fd)
        : m_fd(fd)
    {
    }
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

struct Transfer {
    CURL* handle = nullptr;
    int fd = -1;
    std::int64_t maximumBytes = 0;
    std::int64_t written = 0;
    bool tooLong = false;
    int writeErrno = 0;
    QCryptographicHash hash{QCryptographicHash::Sha256};
    const ModelDownload::Request* request = nullptr;
};

size_t writeBody(char* data, size_t size, size_t count, void* context)
{
    auto& transfer = *static_cast<Transfer*>(context);
    const size_t length = size * count;
    long status = 0;
    curl_easy_getinfo(transfer.handle, CURLINFO_RESPONSE_CODE, &status);
    if (status != 200)
        return length; // a redirect's or an error's body: not the file

    size_t keep = length;
    if (transfer.written + std::int64_t(length) > transfer.maximumBytes) {
        // Keep one byte past the limit so the size check reports the excess.
        keep = size_t(transfer.maximumBytes + 1 - transfer.written);
        transfer.tooLong = true;
    }
    size_t done = 0;
    while (done < keep) {
        const ssize_t n = ::write(transfer.fd, data + done, keep - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            transfer.writeErrno = errno;
            return 0;
        }
        done += size_t(n);
    }
    transfer.hash.addData(QByteArrayView(data, qsizetype(keep)));
    transfer.written += std::int64_t(keep);
    if (transfer.request->progress)
        transfer.request->progress(transfer.written);
    return transfer.tooLong ? 0 : length;
}

// libcurl calls this about once a second even while nothing arrives, so a
// cancel ends a stalled transfer too.
int onProgress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto& transfer = *static_cast<Transfer*>(context);
    return transfer.request->cancellation.isCancelled() ? 1 : 0;
}

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

ModelDownload::Result::Transport ModelDownload::transportOf(int curlCode)
{
    using Transport = Result::Transport;
    switch (CURLcode(curlCode)) {
    case CURLE_OK:
        return Transport::none;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
        return Transport::noConnection;
    case CURLE_OPERATION_TIMEDOUT:
        return Transport::timedOut;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
        return Transport::insecure;
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        return Transport::brokenOff;
    case CURLE_UNSUPPORTED_PROTOCOL:
        return Transport::notHttps;
    default:
        return Transport::other;
    }
}

QString ModelDownload::sentence(Result::Transport transport)
{
    using Transport = Result::Transport;
    switch (transport) {
    case Transport::noConnection:
        return QStringLiteral("No connection to the model's site. Check that this computer is online, then try again, "
                              "or import the file if you have it.");
    case Transport::timedOut:
        return QStringLiteral("The model's site stopped answering. Try again later.");
    case Transport::insecure:
        return QStringLiteral("No secure connection to the model's site could be made, so nothing was downloaded. "
                              "A network that inspects traffic can cause this.");
    case Transport::brokenOff:
        return QStringLiteral("The connection to the model's site broke off. Try again.");
    case Transport::notHttps:
        return QStringLiteral("The download address does not start with https://, so nothing was downloaded.");
    case Transport::none:
    case Transport::other:
        break;
    }
    return QStringLiteral("The download could not be completed. Try again.");
}

ModelDownload::Result ModelDownload::fetch(const Request& request)
{
    // Thread-safe since libcurl 7.84; a no-op after the first call.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    Result result;
    if (request.cancellation.isCancelled()) {
        result.end = Result::End::cancelled;
        return result;
    }

    const QByteArray path = QFile::encodeName(request.destination);
    FileDescriptor file(::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (file.get() < 0) {
        result.end = Result::End::saveError;
        result.error = errnoText(errno);
        return result;
    }

    const std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy) {
        result.error = QStringLiteral("The download could not be started.");
        return result;
    }
    CURL* handle = easy.get();
    std::unique_ptr<curl_slist, ListDeleter> headers(curl_slist_append(nullptr, "User-Agent: " + request.userAgent));
    if (!headers) {
        result.error = QStringLiteral("The download could not be started.");
        return result;
    }

    Transfer transfer;
    transfer.handle = handle;
    transfer.fd = file.get();
    transfer.maximumBytes = request.maximumBytes;
    transfer.request = &request;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, kStallSeconds);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, writeBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorBuffer);
    if (!request.caFile.isEmpty())
        curl_easy_setopt(handle, CURLOPT_CAINFO, request.caFile.constData());

    QByteArray url = request.url.toEncoded();
    for (int hop = 0;; ++hop) {
        errorBuffer[0] = '\0';
        curl_easy_setopt(handle, CURLOPT_URL, url.constData());
        const CURLcode code = curl_easy_perform(handle);
        if (request.cancellation.isCancelled()) {
            result.end = Result::End::cancelled;
            return result;
        }
        if (transfer.writeErrno != 0) {
            result.end = Result::End::saveError;
            result.error = errnoText(transfer.writeErrno);
            return result;
        }
        if (code != CURLE_OK && !(code == CURLE_WRITE_ERROR && transfer.tooLong)) {
            result.end = Result::End::transportError;
            result.transport = transportOf(code);
            result.error = errorBuffer[0] != '\0' ? QString::fromUtf8(errorBuffer) : QString::fromUtf8(curl_easy_strerror(code));
            return result;
        }
        long status = 0;
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
        result.status = int(status);
        if (status >= 300 && status < 400 && hop < kMaxRedirects) {
            char* location = nullptr;
            curl_easy_getinfo(handle, CURLINFO_REDIRECT_URL, &location);
            const QUrl next = location ? QUrl(QString::fromUtf8(location), QUrl::StrictMode) : QUrl();
            if (next.isValid() && request.allowRedirect && request.allowRedirect(next)) {
                url = next.toEncoded();
                continue;
            }
        }
        break;
    }

    if (result.status != 200) {
        result.end = Result::End::status;
        return result;
    }
    // The file is renamed into place next: make its bytes durable first.
    if (::fsync(file.get()) != 0 || ::close(file.release()) != 0) {
        result.end = Result::End::saveError;
        result.error = errnoText(errno);
        return result;
    }
    result.end = Result::End::complete;
    result.size = transfer.written;
    result.sha256 = QString::fromLatin1(transfer.hash.result().toHex());
    return result;
}

} // namespace tavrik
