#include "api/APIControl.h"

#include "api/LocalAPIConfig.h"
#include "common/MainThread.h"
#include "database/Database.h"
#include "database/RetentionStore.h"
#include "storage/KeychainKey.h"

#include <QThreadPool>

namespace tavrik {

APIControl::APIControl(Hooks hooks)
    : m_hooks(std::move(hooks))
{
}

APIControl::~APIControl()
{
    shutdown();
}

void APIControl::applyLocalAPI(bool enabled, const Storage& storage)
{
    if (enabled && !m_server) {
        if (!storage.isOpen())
            return;
        auto leftover = LocalAPIConfig::readTrusted(storage.paths->root());
        startLocalAPI(leftover ? std::move(leftover->token) : LocalAPIConfig::makeToken(), storage);
    } else if (!enabled && m_server) {
        stopInBackground(std::exchange(m_server, nullptr));
        setPort(0);
        if (m_error) {
            m_error.reset();
            if (m_hooks.changed)
                m_hooks.changed();
        }
    }
}

void APIControl::resetToken(const Storage& storage)
{
    if (!storage.isOpen())
        return;
    if (m_server)
        stopInBackground(std::exchange(m_server, nullptr));
    setPort(0);
    startLocalAPI(LocalAPIConfig::makeToken(), storage);
}

void APIControl::revealConfig(const Storage& storage)
{
    if (storage.paths && m_hooks.reveal)
        m_hooks.reveal(storage.paths->apiConfig());
}

void APIControl::shutdown()
{
    if (const auto server = std::exchange(m_server, nullptr))
        server->stop();
}

void APIControl::startLocalAPI(SecureBytes token, const Storage& storage)
{
    auto router =
        std::make_shared<APIRouter>(std::move(token), m_hooks.providers ? m_hooks.providers(storage.database) : APIRouter::Providers{});
    if (m_hooks.addRoutes)
        m_hooks.addRoutes(*router);
    auto server = std::make_shared<LocalAPIServer>(std::move(router), storage.paths->root());
    m_server = server;
    if (m_error) {
        m_error.reset();
        if (m_hooks.changed)
            m_hooks.changed();
    }
    const int preferred = m_hooks.preferredPort;
    QThreadPool::globalInstance()->start([this, lifetime = QPointer<QObject>(&m_lifetime), server, preferred] {
        bool started = true;
        try {
            server->start(preferred);
        } catch (const LocalAPIServer::StartError&) {
            started = false;
        }
        const int port = server->port();
        runOnMain(lifetime, [this, server, started, port] {
            if (m_server != server)
                return; // replaced or switched off meanwhile
            if (started) {
                setPort(port);
            } else {
                m_server.reset();
                m_error = kStartFailure;
                if (m_hooks.changed)
                    m_hooks.changed();
            }
        });
    });
}

void APIControl::stopInBackground(std::shared_ptr<LocalAPIServer> server)
{
    QThreadPool::globalInstance()->start([server = std::move(server)] { server->stop(); });
}

void APIControl::setPort(int port)
{
    if (m_port == port)
        return;
    m_port = port;
    if (m_hooks.changed)
        m_hooks.changed();
}

Backup::Summary APIControl::writeBackup(const QString& destination, const QString& passphrase, const Storage& storage)
{
    const KeychainKey* keychain = m_hooks.keychain ? m_hooks.keychain() : nullptr;
    if (!storage.isOpen() || !keychain)
        throw Backup::Failure(Backup::Failure::storageBusy);
    if (m_hooks.finishSegment)
        m_hooks.finishSegment();
    if (m_hooks.flushWriter)
        m_hooks.flushWriter();
    storage.database->retention().compact();
    const auto databaseKey = keychain->read(KeychainKey::kDatabaseKeyAccount);
    const auto segmentKey = keychain->read(KeychainKey::kSegmentKeyAccount);
    if (!databaseKey || !segmentKey)
        throw Backup::Failure(Backup::Failure::storageBusy);
    return Backup::write(destination, *storage.paths, passphrase, *databaseKey, *segmentKey);
}

Backup::Manifest APIControl::restoreBackup(const QString& archive, const QString& passphrase, const Storage& storage)
{
    const KeychainKey* keychain = m_hooks.keychain ? m_hooks.keychain() : nullptr;
    if (!storage.paths || !keychain)
        throw Backup::Failure(Backup::Failure::storageBusy);
    return Backup::stageRestore(archive, passphrase, *storage.paths, *keychain);
}

} // namespace tavrik
