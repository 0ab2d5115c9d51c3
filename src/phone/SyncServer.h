#pragma once

#include "common/SecureBytes.h"
#include "phone/SyncWire.h"
#include "platform/mdns/ServiceAdvertiser.h"
#include "storage/SegmentCipher.h"

#include <QHostAddress>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QSettings;

namespace tavrik {

class Clock;
class Database;
class SecretStore;

// What happened on the sync server, for the phone sync model.
struct SyncEvent {
    enum class Kind { paired, seen, unpaired, changedLoops };
    Kind kind = Kind::seen;
    QString phoneID; // paired, seen, unpaired
    QString phoneName; // paired: at most 60 characters
    bool operator==(const SyncEvent&) const = default;
};

// The computer's end of phone sync: a TCP listener on the local network,
// announced as "_tavrik-sync._tcp" under the sync id, that admits only local
// peers, gives each connection a session (framing, the handshake, sealed
// requests one at a time) and answers the requests of paired phones from the
// database. The listener and every session live on one thread named
// "com.tavrik.sync"; each request is served on the pool.
//
// Made, started and stopped on the main thread by the phone sync model; the
// invite and the paired set may be pushed from any thread.
class SyncServer {
public:
    static constexpr char kServiceType[] = "_tavrik-sync._tcp";
    // Open connections at once. A connection that has not proved itself yet
    // gives way to a newcomer only from its own address, or from an address
    // that holds none such, so a stranger cannot fill the table for long.
    static constexpr int kMaxConnections = 16;
    // Connections from one address that have not proved themselves yet.
    static constexpr int kMaxUnprovenPerAddress = 4;

    struct Config {
        QString macID;
        QString macName;
        SecureBytes privateKey; // raw X25519, 32 bytes
        std::shared_ptr<Database> database;
        std::optional<SegmentCipher> cipher; // opens sealed meeting audio
        QString meetingsFolder; // audio is read only by file name inside it
        SecretStore* secrets = nullptr; // the phones' keys ("sync-pair-<id>")
        Clock* clock = nullptr; // null: the system clock
        std::unique_ptr<ServiceAdvertiser> advertiser; // null: not announced
        QString appVersion;
        QHostAddress listenAddress = QHostAddress::Any; // dual-stack
        quint16 port = 0; // 0: the system chooses
        // Where request work runs; null: the shared pool.
        std::function<void(std::function<void()>)> runner;
    };
    // Called from the sync thread or a request task; must not block.
    using EventHandler = std::function<void(const SyncEvent&)>;

    explicit SyncServer(Config config);
    ~SyncServer(); // stops
    SyncServer(const SyncServer&) = delete;
    SyncServer& operator=(const SyncServer&) = delete;

    void setOnEvent(EventHandler handler); // before start()
    // False when the listener cannot be made.
    bool start();
    // Stops listening and closes every connection.
    void stop();
    quint16 port() const; // once started

    // The open invite (one pairing consumes it) and the paired phones' ids.
    // A phone that leaves the set loses its open connections once any answer
    // in flight has been sent.
    void setInvite(std::optional<sync::PairingInvite> invite);
    void setPhones(QSet<QString> phoneIDs);

    // Private, link-local, loopback and unique-local addresses only.
    static bool isLocal(const QHostAddress& address);
    // The id stored under "syncMacID", made (upper-case UUID) when absent.
    static QString macID(QSettings& store);

    // The parts a session calls, public for tests.
    std::optional<SecureBytes> acceptNewPhone(const sync::Opening& opening);
    std::optional<SecureBytes> storedKey(const QString& phoneID);
    // Never fails: a failure is the response's error sentence. Blocking.
    sync::Response handle(const sync::Request& request, const QString& phoneID);

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};

} // namespace tavrik
