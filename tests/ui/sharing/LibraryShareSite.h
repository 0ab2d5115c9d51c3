#pragma once

// A sharing site for the upload-and-share panel's tests: a local HTTPS server
// that keeps one item and answers its endpoints as the service does, and a
// real ShareService pointed at it, its token in a memory secret store and its
// account e-mail (or none) in a temporary settings file.
#include "common/Clock.h"
#include "common/Json.h"
#include "common/SecureBytes.h"
#include "platform/secrets/SecretStoreMemory.h"
#include "sharing/ShareService.h"
#include "storage/KeychainKey.h"
#include "support/HttpsTestServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace tavrik::test {

class LibraryShareSite {
public:
    using Server = HttpsTestServer;
    // Answers a request before the item routes do; nothing: let them answer.
    using Override = std::function<std::optional<Server::Response>(const Server::Request&)>;

    static constexpr const char* kToken = "token-123";

    // False (with skipReason()) when no server could start.
    bool start()
    {
        m_server = Server::start([this](const Server::Request& request) { return answer(request); });
        return m_server != nullptr;
    }
    static QString skipReason() { return Server::skipReason(); }

    QString origin() const { return QStringLiteral("https://127.0.0.1:%1").arg(m_server->port()); }

    // The item the site keeps, as its JSON answer.
    static nlohmann::json item(const QString& slug, const QString& url, const char* visibility = "private",
                               nlohmann::json invites = nlohmann::json::array())
    {
        return {
            {"slug", slug.toStdString()},   {"title", "Weekly sync"}, {"visibility", visibility}, {"url", url.toStdString()}, {"views", 3},
            {"invites", std::move(invites)}};
    }
    void setItem(nlohmann::json item)
    {
        std::lock_guard lock(m_mutex);
        m_item = std::move(item);
    }
    void setOverride(Override handler)
    {
        std::lock_guard lock(m_mutex);
        m_override = std::move(handler);
    }
    static Server::Response json(int status, const nlohmann::json& body)
    {
        return {status, {{"Content-Type", "application/json"}}, QByteArray::fromStdString(body.dump()), {}};
    }
    static Server::Response error(int status, const char* sentence) { return json(status, {{"error", sentence}}); }

    QList<Server::Request> requests() const { return m_server->requests(); }
    // The services' clock: the account link's polls wait on it.
    ManualClock& clock() { return m_clock; }
    static nlohmann::json body(const Server::Request& request)
    {
        return Json::parse(std::string_view(request.body.constData(), std::size_t(request.body.size()))).value_or(nlohmann::json());
    }

    // A service for this site; `email` none: no account on this computer.
    // `configured` false: no site address at all.
    std::unique_ptr<ShareService> service(std::optional<QString> email = QStringLiteral("me@example.com"), bool configured = true)
    {
        m_settings = std::make_unique<QSettings>(m_folder.filePath(QStringLiteral("Tavrik.ini")), QSettings::IniFormat);
        m_settings->clear();
        if (email) {
            m_settings->setValue(QStringLiteral("libraryAccountEmail"), *email);
            KeychainKey(m_secrets).store(SecureBytes::fromByteArray(kToken), KeychainKey::kLibraryTokenAccount);
        }
        ShareClient::Config config;
        if (configured)
            config.siteBase = QUrl(origin());
        config.uploadHost = QStringLiteral("localhost");
        config.appVersion = QStringLiteral("1.0");
        config.caFile = QFile::encodeName(m_server->caFile());
        ShareService::Services services;
        services.secrets = &m_secrets;
        services.store = m_settings.get();
        services.clock = &m_clock;
        return std::make_unique<ShareService>(std::move(config), std::move(services));
    }

private:
    Server::Response answer(const Server::Request& request)
    {
        std::lock_guard lock(m_mutex);
        if (m_override) {
            if (std::optional<Server::Response> scripted = m_override(request))
                return *scripted;
        }
        const QByteArray prefix = "/api/share/";
        if (!request.path.startsWith(prefix) || m_item.is_null())
            return error(404, "Not found.");
        QByteArray rest = request.path.mid(prefix.size());
        const bool invites = rest.endsWith("/invites");
        if (invites)
            rest.chop(8);
        if (rest.toStdString() != m_item.at("slug").get<std::string>())
            return error(404, "Not found.");
        const nlohmann::json sent = body(request);
        nlohmann::json& list = m_item["invites"];
        if (invites && request.method == "POST") {
            for (const auto& email : sent.at("emails"))
                list.push_back({{"email", email}, {"viewed", false}});
            return json(200, {{"invites", list}});
        }
        if (invites && request.method == "DELETE") {
            nlohmann::json kept = nlohmann::json::array();
            for (const auto& invite : list) {
                if (invite.at("email") != sent.at("email"))
                    kept.push_back(invite);
            }
            list = kept;
            return json(200, {{"invites", list}});
        }
        if (request.method == "GET")
            return json(200, m_item);
        if (request.method == "PATCH") {
            if (sent.contains("visibility"))
                m_item["visibility"] = sent.at("visibility");
            return json(200, {{"ok", true}});
        }
        if (request.method == "DELETE") {
            m_item = nullptr;
            return json(200, nlohmann::json::object());
        }
        return error(405, "Not allowed.");
    }

    std::unique_ptr<Server> m_server;
    QTemporaryDir m_folder;
    std::unique_ptr<QSettings> m_settings;
    SecretStoreMemory m_secrets;
    ManualClock m_clock;
    std::mutex m_mutex;
    nlohmann::json m_item;
    Override m_override;
};

// Runs the event loop until `done`, for at most five seconds.
template <class Done>
bool pumpUntil(Done done)
{
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

} // namespace tavrik::test
