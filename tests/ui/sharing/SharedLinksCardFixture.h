#pragma once

// What the Library card's tests share: a real encrypted store for the
// uploaded items, the local HTTPS server as the sharing site, and a real
// ShareService over an in-memory keyring whose work is held until the test
// lets it run.
#include "database/DatabaseFixture.h"
#include "support/HeldWork.h"
#include "support/HttpsTestServer.h"

#include "common/Clock.h"
#include "database/RecordingStore.h"
#include "platform/clipboard/ClipboardWriter.h"
#include "platform/desktop/UrlOpener.h"
#include "platform/secrets/SecretStoreMemory.h"
#include "sharing/ShareService.h"
#include "sharing/TavrikAccount.h"
#include "storage/KeychainKey.h"
#include "ui/sharing/SharedLinksCardModel.h"

#include <QFile>
#include <QSettings>

#include <mutex>

namespace tavrik::test {

class SharedLinksCardFixture : public DatabaseFixture {
protected:
    using Server = HttpsTestServer;

    void SetUp() override
    {
        DatabaseFixture::SetUp();
        m_server = Server::start([this](const Server::Request& request) {
            std::lock_guard lock(m_mutex);
            return m_answer ? m_answer(request) : Server::Response{200, {}, "{}"};
        });
        if (!m_server)
            GTEST_SKIP() << Server::skipReason().toStdString();
        m_settings = std::make_unique<QSettings>(folder() + QStringLiteral("/Tavrik.ini"), QSettings::IniFormat);
    }

    // How the site answers from now on (on the server's thread).
    void answer(std::function<Server::Response(const Server::Request&)> handler)
    {
        std::lock_guard lock(m_mutex);
        m_answer = std::move(handler);
    }
    static Server::Response status(int code, const QByteArray& error)
    {
        return {code, {{"Content-Type", "application/json"}}, "{\"error\":\"" + error + "\"}"};
    }

    // Links the account: the e-mail in the settings store and a token in the keyring.
    void link(const QString& email = QStringLiteral("ana@example.com"))
    {
        m_settings->setValue(QStringLiteral("libraryAccountEmail"), email);
        KeychainKey(m_secrets).store(SecureBytes::fromByteArray("token-123"), KeychainKey::kLibraryTokenAccount);
    }

    void save(const QString& slug, const QString& title, int minutes, SharedLinkRecord::Kind kind = SharedLinkRecord::Kind::video,
              const QString& url = {})
    {
        SharedLinkRecord record;
        record.slug = slug;
        record.kind = kind;
        record.title = title;
        record.url = url.isEmpty() ? m_server->url(QStringLiteral("/r/") + slug).toString() : url;
        record.createdAt = at(minutes);
        db().recordings().saveSharedLink(record);
    }

    // The service (configured unless told otherwise) and the card over it.
    SharedLinksCardModel& makeCard(bool configured = true, QString shortcut = QStringLiteral("Ctrl+Shift+R"))
    {
        m_card.reset();
        ShareClient::Config config;
        if (configured) {
            config.siteBase = m_server->url();
            config.uploadHost = QStringLiteral("localhost");
            config.caFile = QFile::encodeName(m_server->caFile());
        }
        ShareService::Services services;
        services.secrets = &m_secrets;
        services.store = m_settings.get();
        services.clock = &m_clock;
        services.urlOpener = m_opener;
        services.runner = m_work.runner();
        m_service = std::make_unique<ShareService>(config, std::move(services));

        SharedLinksCardModel::Services card;
        card.service = m_service.get();
        card.database = [this] { return std::shared_ptr<Database>(&db(), [](Database*) {}); };
        card.clearRecordingShare = [this](const QString& slug) { m_cleared << slug; };
        card.recordScreenShortcut = [shortcut] { return shortcut; };
        card.clipboard = m_clipboard;
        card.urlOpener = m_opener;
        card.storeSite = m_storeSite;
        m_card = std::make_unique<SharedLinksCardModel>(std::move(card));
        m_card->load();
        return *m_card;
    }

    std::function<void(const QString& site, const QString& uploadHost)> m_storeSite; // none: no setup
    std::unique_ptr<Server> m_server;
    std::mutex m_mutex;
    std::function<Server::Response(const Server::Request&)> m_answer;
    SecretStoreMemory m_secrets;
    std::unique_ptr<QSettings> m_settings;
    ManualClock m_clock;
    HeldWork m_work;
    std::shared_ptr<UrlOpenerFake> m_opener = std::make_shared<UrlOpenerFake>();
    std::shared_ptr<ClipboardWriterFake> m_clipboard = std::make_shared<ClipboardWriterFake>();
    QStringList m_cleared;
    std::unique_ptr<ShareService> m_service;
    std::unique_ptr<SharedLinksCardModel> m_card;
};

} // namespace tavrik::test
