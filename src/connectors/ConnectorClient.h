#pragma once

#include "common/Cancellation.h"
#include "connectors/ConnectorError.h"
#include "connectors/ConnectorKind.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>
#include <set>

namespace tavrik {

class Clock;
class SecretStore;

// What leaves for the outside apps, and their settings. One keyring item per
// kind ("connector-" + raw value) holds the settings as a JSON object of
// texts; a kind is connected exactly when its item exists and decodes.
// Every request goes through one fresh HTTPS exchange that talks only to the
// kind's own hosts and follows a redirect only to them.
//
// Blocking calls (keyring, network): run them on the pool, never on the main
// thread. Any thread; an instance holds only its services.
class ConnectorClient {
public:
    using Values = QMap<QString, QString>;

    struct Transport {
        QByteArray caFile; // empty: the system's CA store
        // libcurl CONNECT_TO entries ("host:port:127.0.0.1:port"), so tests
        // reach a local server under the services' real names.
        QList<QByteArray> connectTo;
        std::chrono::seconds timeout{30};
    };

    struct Services {
        SecretStore* secrets = nullptr; // required
        Clock* clock = nullptr; // required: the times sent to webhooks and HubSpot
        QString appVersion; // "Tavrik/" + this is the user agent
        Transport transport;
    };

    explicit ConnectorClient(Services services);

    // Settings. Reading never fails: an unreadable or undecodable item reads
    // as nothing. Saving replaces the item in one step (a failed save keeps
    // the earlier settings) and refreshes the cache; it throws
    // KeychainKey::Failure. Removing ignores what the keyring answers, then
    // refreshes the cache.
    std::optional<Values> storedValues(ConnectorKind kind) const;
    void save(const Values& values, ConnectorKind kind) const;
    void remove(ConnectorKind kind) const;
    // Reads every kind's item, stores the set in the cache and returns it.
    std::set<ConnectorKind> connectedKinds() const;
    // The process-wide set of connected kinds as last read; a copy.
    static std::set<ConnectorKind> connectedCache();

    // The hosts a kind's requests may reach: the service's own, or for the
    // webhook the host of the stored address (none when it is not accepted).
    std::set<QString> allowedHosts(ConnectorKind kind) const;
    // https, or http to this computer only ("localhost", "127.0.0.1", "::1");
    // spaces and tabs around it are ignored.
    static std::optional<QUrl> webhookURL(const QString& text);

    // Delivers a titled text to a connected app; the confirmation sentence.
    // Throws ConnectorError (its sentence is shown), HttpExchange::TransportError
    // or CancelledError.
    QString send(ConnectorKind kind, const QString& title, const QString& text, const Cancellation& cancel = {}) const;
    // Proves typed settings with one harmless request; the confirmation
    // sentence. Saves nothing. Throws as send does.
    QString test(ConnectorKind kind, const Values& values, const Cancellation& cancel = {}) const;

    // The sheet's rule: every field that is not optional holds something
    // besides spaces and tabs (an absent key counts as empty).
    static bool isComplete(ConnectorKind kind, const Values& values);
    // Every value trimmed of white space and line breaks; every key stays.
    static Values trimmedForSaving(const Values& values);

private:
    Services m_services;
};

} // namespace tavrik
