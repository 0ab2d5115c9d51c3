#pragma once

#include "app/AppPart.h"
#include "connectors/ConnectorClient.h"

#include <QObject>

#include <functional>
#include <future>
#include <memory>
#include <set>

namespace tavrik {

class AppEnvironment;
class Database;

// The outside apps and the notes folder as the application runs them: the
// one connector client over the keyring, its cache of connected apps filled
// once at start, and the notes-folder sync that follows a new digest or
// meeting summary. Main thread; the client may be used from any thread.
class ConnectorServices final : public QObject, public AppPart {
    Q_OBJECT
public:
    struct Parts {
        AppEnvironment& environment;
        AppSettings& settings;
        std::function<std::shared_ptr<Database>()> database;
    };
    explicit ConnectorServices(Parts parts, QObject* parent = nullptr);
    ~ConnectorServices() override;

    // Reads which apps are connected, once, as the services start.
    void start();

    bool observes(AppSettings::Key key) const override;
    void applySettings(const AppSettings& settings) override;

    const std::shared_ptr<ConnectorClient>& client() const { return m_client; }
    // Delivers on the calling thread (the pool); throws as the client does.
    std::function<QString(ConnectorKind, const QString& title, const QString& text)> sender() const;
    static bool isConnected(ConnectorKind kind);

    // Writes the notes folder on the pool when a folder is set and storage
    // is open; the outcome is only logged. The returned function may be
    // called from any thread.
    std::function<void()> notesFolderSyncer() const;

signals:
    // A background notes-folder sync ended (tests).
    void notesFolderSynced();

private:
    void startSync();

    AppSettings& m_settings;
    std::function<std::shared_ptr<Database>()> m_database;
    std::shared_ptr<ConnectorClient> m_client;
    std::future<void> m_started;
};

} // namespace tavrik
