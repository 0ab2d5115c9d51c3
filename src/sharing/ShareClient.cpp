#include "sharing/ShareClient.h"

#include "common/Json.h"
#include "platform/net/HttpExchange.h"
#include "sharing/ShareError.h"
#include "storage/KeychainKey.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrik {

namespace {

constexpr int kMaxHops = 10;

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// A stored token is used only as UTF-8 text without control characters: one
// that could break the header line counts as none.
bool usableToken(const SecureBytes& token)
{
    const QByteArrayView view(reinterpret_cast<const char*>(token.data()), qsizetype(token.size()));
    if (!view.isValidUtf8())
        return false;
    return std::none_of(token.span().begin(), token.span().end(), [](std::uint8_t byte) { return byte < 0x20 || byte == 0x7f; });
}

SecureBytes bearerLine(const SecureBytes& token)
{
    static constexpr char kPrefix[] = "Authorization: Bearer ";
    const std::size_t prefixLength = sizeof(kPrefix) - 1;
    SecureBytes line(prefixLength + token.size());
    std::memcpy(line.data(), kPrefix, prefixLength);
    if (token.size())
        std::memcpy(line.data() + prefixLength, token.data(), token.size());
    return line;
}

// The service's "error" text, or the sentence with the status.
QString failureMessage(const HttpExchange::Response& response)
{
    return share::errorText(response.body).value_or(ShareError::noAnswer(response.status));
}

// Closes the recording when the upload is over.
struct Descriptor {
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

ShareClient::ShareClient(Config config, SecretStore& secrets, std::function<QString()> deviceName)
    : m_config(std::move(config))
    , m_secrets(&secrets)
    , m_deviceName(std::move(deviceName))
{
}

std::optional<QUrl> ShareClient::siteOrigin(const QString& text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty() || !url.userInfo().isEmpty()
        || !(url.path().isEmpty() || url.path() == QLatin1String("/")) || url.hasQuery() || url.hasFragment())
        return std::nullopt;
    QUrl origin;
    origin.setScheme(url.scheme());
    origin.setHost(url.host().toLower());
    origin.setPort(url.port());
    return origin;
}

bool ShareClient::isValidSlug(const QString& slug)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-]+$"));
    return pattern.match(slug).hasMatch();
}

bool ShareClient::isConfigured() const
{
    return siteOrigin(m_config.siteBase.toString()).has_value();
}
QUrl ShareClient::siteBase() const
{
    return siteOrigin(m_config.siteBase.toString()).value_or(QUrl());
}
QUrl ShareClient::shareBase() const
{
    return siteURL(QStringLiteral("api/share"));
}

QUrl ShareClient::siteURL(const QString& path) const
{
    QUrl url = siteBase();
    if (url.isEmpty())
        return {};
    url.setPath(QLatin1Char('/') + path);
    return url;
}

std::set<QString> ShareClient::allowedHosts() const
{
    std::set<QString> hosts;
    if (isConfigured())
        hosts.insert(siteBase().host().toLower());
    if (!m_config.uploadHost.trimmed().isEmpty())
        hosts.insert(m_config.uploadHost.trimmed().toLower());
    return hosts;
}

bool ShareClient::isAllowed(const QUrl& url) const
{
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty() && allowedHosts().count(url.host().toLower());
}

SecureBytes ShareClient::authorization() const
{
    std::optional<SecureBytes> token;
    try {
        token = KeychainKey(*m_secrets).read(QString(KeychainKey::kLibraryTokenAccount));
    } catch (const std::exception&) {
        // A locked or missing keyring says nothing about the account.
        throw ShareError(ShareError::kConnectFirst, false, true, false);
    }
    if (!token || !usableToken(*token))
        throw ShareError(ShareError::kConnectFirst, false, true, true);
    return bearerLine(*token);
}

HttpExchange::Request ShareClient::exchangeFor(const QUrl& url, const QByteArray& method, std::chrono::seconds timeout,
                                               const Cancellation& cancel) const
{
    HttpExchange::Request exchange;
    exchange.method = method;
    exchange.url = url;
    exchange.headers.append("User-Agent: Tavrik/" + m_config.appVersion.toUtf8());
    exchange.timeout = timeout;
    exchange.protocols = "https";
    exchange.caFile = m_config.caFile;
    exchange.connectTo = m_config.connectTo;
    exchange.cancel = cancel;
    return exchange;
}

HttpExchange::Response ShareClient::send(HttpExchange::Request exchange, const SecureBytes& authorization) const
{
    const QString siteHost = siteBase().host().toLower();
    exchange.secretHeader = authorization;
    HttpExchange::Response response = HttpExchange::perform(exchange);
    // Each hop is decided here: only https to an allowed host is sent again,
    // and the token goes to the site host alone.
    for (int hop = 0; hop < kMaxHops && isRedirect(response.status) && response.redirectTarget && isAllowed(*response.redirectTarget);
         ++hop) {
        exchange.url = *response.redirectTarget;
        exchange.secretHeader = exchange.url.host().toLower() == siteHost ? authorization : SecureBytes();
        const bool toGet = response.status == 303 || ((response.status == 301 || response.status == 302) && exchange.method == "POST");
        if (toGet) {
            exchange.method = "GET";
            exchange.body.clear();
            exchange.bodyDescriptor = -1;
            exchange.bodySize = 0;
            exchange.headers.removeIf([](const QByteArray& line) { return line.startsWith("Content-Type:"); });
        }
        response = HttpExchange::perform(exchange);
    }
    return response;
}

nlohmann::json ShareClient::request(const QUrl& url, const QByteArray& method, const std::optional<nlohmann::json>& body, bool authorised,
                                    const Cancellation& cancel) const
{
    if (!isAllowed(url))
        throw ShareError(ShareError::kBlockedHost);
    HttpExchange::Request exchange = exchangeFor(url, method, m_config.timeout, cancel);
    const SecureBytes token = authorised ? authorization() : SecureBytes();
    if (body) {
        exchange.headers.append("Content-Type: application/json");
        exchange.body = QByteArray::fromStdString(Json::write(*body));
    }
    const HttpExchange::Response response = send(std::move(exchange), token);
    if (response.status >= 200 && response.status <= 299)
        return share::readAnswer(response.body);
    const bool unauthorised = response.status == 401;
    throw ShareError(failureMessage(response), response.status == 402, unauthorised, unauthorised && authorised);
}

QUrl ShareClient::itemURL(const QString& slug, const QString& suffix) const
{
    // Checked before it becomes part of a path: "../api/app/unlink" must
    // never reach another endpoint.
    if (!isValidSlug(slug))
        throw ShareError(ShareError::kInvalidSlug);
    return siteURL(QStringLiteral("api/share/") + slug + suffix);
}

share::Item ShareClient::item(const QString& slug, const Cancellation& cancel) const
{
    return share::readItem(request(itemURL(slug), "GET", std::nullopt, true, cancel));
}

share::Account ShareClient::account(const Cancellation& cancel) const
{
    return share::readAccount(request(siteURL(QStringLiteral("api/app/me")), "GET", std::nullopt, true, cancel));
}

void ShareClient::setVisibility(share::Visibility visibility, const QString& slug, const Cancellation& cancel) const
{
    const QUrl url = itemURL(slug);
    share::readChangeAnswer(request(url, "PATCH", nlohmann::json{{"visibility", share::rawValue(visibility).toStdString()}}, true, cancel));
}

QList<share::Invite> ShareClient::invite(const QStringList& emails, const QString& message, const QString& slug,
                                         const Cancellation& cancel) const
{
    const QUrl url = itemURL(slug, QStringLiteral("/invites"));
    nlohmann::json list = nlohmann::json::array();
    for (const QString& email : emails)
        list.push_back(email.toStdString());
    return share::readInvites(
        request(url, "POST", nlohmann::json{{"emails", std::move(list)}, {"message", message.toStdString()}}, true, cancel));
}

QList<share::Invite> ShareClient::removeInvite(const QString& email, const QString& slug, const Cancellation& cancel) const
{
    const QUrl url = itemURL(slug, QStringLiteral("/invites"));
    return share::readInvites(request(url, "DELETE", nlohmann::json{{"email", email.toStdString()}}, true, cancel));
}

void ShareClient::deleteItem(const QString& slug, const Cancellation& cancel) const
{
    const QUrl url = itemURL(slug);
    try {
        share::readChangeAnswer(request(url, "DELETE", std::nullopt, true, cancel));
    } catch (const ShareError& error) {
        // Already gone is as good as deleted; only this exact answer says so.
        if (error.message() != ShareError::kNotFound)
            throw;
    }
}

share::Created ShareClient::createMeetingPage(const QString& title, const share::MeetingContent& content, const Cancellation& cancel) const
{
    const nlohmann::json body{{"kind", "meeting"}, {"title", title.toStdString()}, {"content", content.toJson()}};
    return share::readCreated(request(shareBase(), "POST", body, true, cancel));
}

void ShareClient::rename(const QString& slug, const QString& title, const Cancellation& cancel) const
{
    const QUrl url = itemURL(slug);
    share::readChangeAnswer(request(url, "PATCH", nlohmann::json{{"title", title.toStdString()}}, true, cancel));
}

share::Created ShareClient::uploadRecording(const QString& file, const QString& title, double durationSeconds, const Progress& progress,
                                            const Cancellation& cancel) const
{
    // The size comes from the file system; the bytes are streamed later.
    const QByteArray path = QFile::encodeName(file);
    struct stat info {};
    if (path.isEmpty() || ::stat(path.constData(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0)
        throw ShareError(ShareError::kRecordingEmpty);
    Descriptor recording{::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    if (recording.fd < 0 || ::fstat(recording.fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0)
        throw ShareError(ShareError::kRecordingEmpty);
    const qint64 size = qint64(info.st_size);

    const nlohmann::json body{
        {"kind", "video"}, {"title", title.toStdString()}, {"sizeBytes", std::int64_t(size)}, {"durationSeconds", durationSeconds}};
    const share::Created created = share::readCreated(request(shareBase(), "POST", body, true, cancel));
    const QUrl target = created.uploadUrl ? QUrl(*created.uploadUrl, QUrl::StrictMode) : QUrl();
    if (!target.isValid() || !isAllowed(target))
        throw ShareError(ShareError::kNoUploadAddress);
    const QUrl itemAddress = itemURL(created.slug);

    // The upload address alone grants the upload: no token goes with it.
    HttpExchange::Request upload = exchangeFor(target, "PUT", m_config.uploadTimeout, cancel);
    upload.headers.append("Content-Type: video/mp4");
    upload.bodyDescriptor = recording.fd;
    upload.bodySize = size;
    if (progress) {
        upload.uploadProgress = [&progress](qint64 sent, qint64 total) {
            if (total > 0)
                progress(double(std::min(sent, total)) / double(total));
        };
    }
    const HttpExchange::Response stored = send(std::move(upload), SecureBytes());
    if (stored.status != 200) {
        try {
            deleteItem(created.slug, cancel);
        } catch (const CancelledError&) {
            throw;
        } catch (const std::exception&) {
            // The item stays incomplete on the service; the failure below says enough.
        }
        throw ShareError(ShareError::kUploadUnfinished);
    }
    share::readChangeAnswer(request(itemAddress, "PATCH", nlohmann::json{{"complete", true}}, true, cancel));
    return created;
}

share::LinkStart ShareClient::startLink(const Cancellation& cancel) const
{
    QString device = m_deviceName ? m_deviceName().trimmed() : QString();
    if (device.isEmpty())
        device = QStringLiteral("Computer");
    return share::readLinkStart(request(siteURL(QStringLiteral("api/app/link/start")), "POST",
                                        nlohmann::json{{"deviceName", device.toStdString()}}, false, cancel));
}

std::optional<share::LinkApproved> ShareClient::pollLink(const QString& pollToken, const Cancellation& cancel) const
{
    return share::readLinkResult(request(siteURL(QStringLiteral("api/app/link/poll")), "POST",
                                         nlohmann::json{{"pollToken", pollToken.toStdString()}}, false, cancel));
}

void ShareClient::unlink(const Cancellation& cancel) const
{
    try {
        share::readChangeAnswer(request(siteURL(QStringLiteral("api/app/unlink")), "POST", nlohmann::json::object(), true, cancel), true);
    } catch (...) {
        // Whatever the service says, this computer forgets the link next.
    }
}

} // namespace tavrik
