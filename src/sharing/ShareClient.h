#pragma once

#include "common/Cancellation.h"
#include "common/SecureBytes.h"
#include "platform/net/HttpExchange.h"
#include "sharing/ShareRecords.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <optional>
#include <set>

namespace tavrik {

class SecretStore;

// The one road to the sharing service: every endpoint goes through
// request(), which checks the host, adds the bearer token of the keyring item
// "library-token", sends JSON over the one HTTPS transport and turns any
// status outside 200-299 into a ShareError. Redirects are decided here, hop
// by hop: an https hop to an allowed host is sent again (at most ten), any
// other is refused and its 3xx becomes the answer. A hop to the upload host
// carries no Authorization: the token is for the site only.
//
// Blocking (network, keyring): never on the main thread; ShareService runs it
// on the pool. A value type: copies share nothing but the secret store.
//
// Throws ShareError, ShareAnswerError (an answer that does not read),
// HttpExchange::TransportError and CancelledError.
class ShareClient {
public:
    struct Config {
        // The sharing site: an https origin without a path. Anything else
        // leaves sharing not set up, and nothing is sent.
        QUrl siteBase;
        // The storage host the service's upload addresses point to.
        QString uploadHost;
        QString appVersion; // "Tavrik/" + this is the user agent
        QByteArray caFile; // empty: the system's CA store
        QList<QByteArray> connectTo; // libcurl CONNECT_TO entries (tests)
        std::chrono::seconds timeout{30};
        std::chrono::seconds uploadTimeout{900};
    };

    // Called with the fraction sent (0...1), from the sending thread.
    using Progress = std::function<void(double fraction)>;

    ShareClient(Config config, SecretStore& secrets, std::function<QString()> deviceName = {});

    // An https origin without path, query or fragment; nothing otherwise.
    static std::optional<QUrl> siteOrigin(const QString& text);
    // A slug as the service makes them: [A-Za-z0-9_-]+.
    static bool isValidSlug(const QString& slug);

    const Config& config() const { return m_config; }
    bool isConfigured() const;
    QUrl siteBase() const;
    QUrl shareBase() const; // siteBase + "/api/share"
    // siteBase with `path` appended ("library", "signup", "r/<slug>").
    QUrl siteURL(const QString& path) const;
    std::set<QString> allowedHosts() const; // lower case
    bool isAllowed(const QUrl& url) const;

    // The one request: `body` (when given) goes out as compact JSON.
    nlohmann::json request(const QUrl& url, const QByteArray& method, const std::optional<nlohmann::json>& body, bool authorised,
                           const Cancellation& cancel = {}) const;

    share::Item item(const QString& slug, const Cancellation& cancel = {}) const;
    share::Account account(const Cancellation& cancel = {}) const;
    void setVisibility(share::Visibility visibility, const QString& slug, const Cancellation& cancel = {}) const;
    QList<share::Invite> invite(const QStringList& emails, const QString& message, const QString& slug,
                                const Cancellation& cancel = {}) const;
    QList<share::Invite> removeInvite(const QString& email, const QString& slug, const Cancellation& cancel = {}) const;
    // An item the service no longer has ("Not found.") counts as deleted.
    void deleteItem(const QString& slug, const Cancellation& cancel = {}) const;
    share::Created createMeetingPage(const QString& title, const share::MeetingContent& content, const Cancellation& cancel = {}) const;
    void rename(const QString& slug, const QString& title, const Cancellation& cancel = {}) const;
    // Creates the video item, streams the file to its upload address and
    // marks it complete. The file is never read into memory.
    share::Created uploadRecording(const QString& file, const QString& title, double durationSeconds, const Progress& progress,
                                   const Cancellation& cancel = {}) const;
    share::LinkStart startLink(const Cancellation& cancel = {}) const;
    std::optional<share::LinkApproved> pollLink(const QString& pollToken, const Cancellation& cancel = {}) const;
    // Asks the service to forget this computer; never fails (the caller
    // forgets the account on this computer afterwards in any case).
    void unlink(const Cancellation& cancel = {}) const;

private:
    // "Authorization: Bearer <token>" from the keyring; throws ShareError.
    SecureBytes authorization() const;
    HttpExchange::Request exchangeFor(const QUrl& url, const QByteArray& method, std::chrono::seconds timeout,
                                      const Cancellation& cancel) const;
    // Sends, following allowed redirects by hand.
    HttpExchange::Response send(HttpExchange::Request exchange, const SecureBytes& authorization) const;
    // shareBase + "/" + slug + suffix; throws ShareError for an invalid slug.
    QUrl itemURL(const QString& slug, const QString& suffix = {}) const;

    Config m_config;
    SecretStore* m_secrets;
    std::function<QString()> m_deviceName;
};

} // namespace tavrik
