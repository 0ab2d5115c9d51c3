#include "sharing/ShareClient.h"

#include "sharing/ShareError.h"

#include <QRegularExpression>

namespace tavrik {

// Skeleton: the requests come with the client.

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

nlohmann::json ShareClient::request(const QUrl&, const QByteArray&, const std::optional<nlohmann::json>&, bool, const Cancellation&) const
{
    throw ShareError(ShareError::kNotSetUp);
}

share::Item ShareClient::item(const QString&, const Cancellation&) const
{
    throw ShareError(ShareError::kNotSetUp);
}
share::Account ShareClient::account(const Cancellation&) const
{
    throw ShareError(ShareError::kNotSetUp);
}
void ShareClient::setVisibility(share::Visibility, const QString&, const Cancellation&) const
{
    throw ShareError(ShareError::kNotSetUp);
}
QList<share::Invite> ShareClient::invite(const QStringList&, const QString&, const QString&, const Cancellation&) const
{
    throw ShareError(ShareError::kNotSetUp);
}
QList<share::Invite> ShareClient::removeInvite(const QString&, const QString&, const Cancellation&) const
{
    throw ShareError(ShareError::kNotSetUp);
}
void ShareClient::deleteItem(const QString&, const Cancellation&) const
{
    throw ShareError(ShareError::kNotSetUp);
}
share::Created ShareClient::createMeetingPage(const QString&, const share::MeetingContent&, const Cancellation&) const
{
    throw ShareError(ShareError::kNotSetUp);
}
void ShareClient::rename(const QString&, const QString&, const Cancellation&) const
{
    throw ShareError(ShareError::kNotSetUp);
}
share::Created ShareClient::uploadRecording(const QString&, const QString&, double, const Progress&, const Cancellation&) const
{
    throw ShareError(ShareError::kNotSetUp);
}
share::LinkStart ShareClient::startLink(const Cancellation&) const
{
    throw ShareError(ShareError::kNotSetUp);
}
std::optional<share::LinkApproved> ShareClient::pollLink(const QString&, const Cancellation&) const
{
    throw ShareError(ShareError::kNotSetUp);
}
void ShareClient::unlink(const Cancellation&) const {}

} // namespace tavrik
