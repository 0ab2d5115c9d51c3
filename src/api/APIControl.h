#pragma once

#include "api/APIRouter.h"
#include "api/LocalAPIServer.h"
#include "storage/Backup.h"
#include "storage/StoragePaths.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tavrik {

class Database;
class KeychainKey;

// The application state's control of the local API and its two backup
// operations. The shell owns one, calls it on the main thread and wires the
// pieces that live above this library: the router's providers and the later
// subsystems' routes, the file manager that reveals api.json (a platform
// layer: no D-Bus here), and the capture steps a backup waits for.
//
// Servers start and stop on pool threads; results come back on the main
// thread, where an identity check keeps a late report of an old server from
// touching the state of a newer one. A token, once made, survives restarts
// through api.json, but only when that file is one we can trust.
class APIControl {
public:
    static inline const QString kStartFailure = QStringLiteral("Could not open a port on 127.0.0.1.");

    struct Storage {
        std::shared_ptr<Database> database;
        std::optional<StoragePaths> paths;
        bool isOpen() const { return database && paths; }
    };

    struct Hooks {
        // The providers for a router over this database.
        std::function<APIRouter::Providers(const std::shared_ptr<Database>&)> providers;
        // Registers the routes of higher subsystems on a new router.
        std::function<void(APIRouter&)> addRoutes;
        // Shows the file selected in the desktop's file manager.
        std::function<void(const QString& path)> reveal;
        // Before a backup: seal the open segment, flush buffered captures.
        std::function<void()> finishSegment;
        std::function<void()> flushWriter;
        // Told on the main thread whenever the port or the error changes.
        std::function<void()> changed;
        // The keychain of the open storage; null while there is none.
        std::function<const KeychainKey*()> keychain;
        int preferredPort = LocalAPIServer::kPreferredPort;
    };

    explicit APIControl(Hooks hooks);
    ~APIControl(); // stops the server directly

    void applyLocalAPI(bool enabled, const Storage& storage);
    void resetToken(const Storage& storage);
    void revealConfig(const Storage& storage);
    // At quit: stops the server on the calling thread, removing api.json.
    void shutdown();

    int port() const { return m_port; }
    const std::optional<QString>& error() const { return m_error; }
    bool hasServer() const { return m_server != nullptr; }

    // Blocking; the caller runs them off the main thread's event handling.
    // Backup::Failure::storageBusy without storage or without both keys.
    Backup::Summary writeBackup(const QString& destination, const QString& passphrase, const Storage& storage);
    Backup::Manifest restoreBackup(const QString& archive, const QString& passphrase, const Storage& storage);

private:
    void startLocalAPI(SecureBytes token, const Storage& storage);
    void stopInBackground(std::shared_ptr<LocalAPIServer> server);
    void setPort(int port);

    Hooks m_hooks;
    // Shared with the start and stop tasks that may outlive a switch-off.
    std::shared_ptr<LocalAPIServer> m_server;
    int m_port = 0;
    std::optional<QString> m_error;
    // What a start's late report checks: gone with this control.
    QObject m_lifetime;
};

} // namespace tavrik
