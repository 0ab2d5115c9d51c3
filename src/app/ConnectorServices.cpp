#include "app/ConnectorServices.h"

#include "app/AppEnvironment.h"
#include "app/AppVersion.h"
#include "common/MainThread.h"
#include "connectors/MarkdownVault.h"

#include <QPointer>
#include <QThreadPool>

#include <future>

namespace tavrik {

ConnectorServices::ConnectorServices(Parts parts, QObject* parent)
    : QObject(parent)
    , m_settings(parts.settings)
    , m_database(std::move(parts.database))
    , m_client(std::make_shared<ConnectorClient>(ConnectorClient::Services{parts.environment.secrets, parts.environment.clock, appVersion(),
                                                                           parts.environment.connectorTransport}))
{
}

ConnectorServices::~ConnectorServices() = default;

void ConnectorServices::start()
{
    // The send-to choices read the cache; the keyring may ask to be unlocked,
    // so it is read off the main thread. The part waits for it when it goes,
    // as the read uses the environment's secret store.
    if (!m_started.valid())
        m_started = std::async(std::launch::async, [client = m_client] { client->connectedKinds(); });
}

bool ConnectorServices::observes(AppSettings::Key) const
{
    return false;
}

void ConnectorServices::applySettings(const AppSettings&) {}

std::function<QString(ConnectorKind, const QString&, const QString&)> ConnectorServices::sender() const
{
    return [client = m_client](ConnectorKind kind, const QString& title, const QString& text) { return client->send(kind, title, text); };
}

bool ConnectorServices::isConnected(ConnectorKind kind)
{
    return ConnectorClient::connectedCache().count(kind) > 0;
}

std::function<void()> ConnectorServices::notesFolderSyncer() const
{
    TAVRIK_ASSERT_MAIN_THREAD();
    return [self = QPointer<ConnectorServices>(const_cast<ConnectorServices*>(this))] { runOnMain(self, [self] { self->startSync(); }); };
}

void ConnectorServices::startSync()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const std::shared_ptr<Database> database = m_database ? m_database() : nullptr;
    const std::optional<QString> folder = m_settings.notesFolderPath();
    if (!database || !folder || folder->isEmpty())
        return;
    // Upkeep nobody waits for: below the interactive work of the pool.
    QThreadPool::globalInstance()->start(
        [database, folder = *folder, self = QPointer<ConnectorServices>(this)] {
            markdownvault::syncAll(*database, folder);
            runOnMain(self, [self] { emit self->notesFolderSynced(); });
        },
        -1);
}

} // namespace tavrik
