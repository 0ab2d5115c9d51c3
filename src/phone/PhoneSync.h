#pragma once

#include "phone/SyncServer.h"
#include "phone/SyncWire.h"
#include "storage/SegmentCipher.h"

#include <QDateTime>
#include <QHostAddress>
#include <QList>
#include <QObject>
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
class ServiceAdvertiser;

// The paired phones, the one open pairing invite and whether the sync server
// runs. The server runs while sync is on, a phone is paired or an invite is
// open, and the database is set; this is decided only when start() runs.
// Server events reach handle() on the main thread. Main thread only.
class PhoneSync : public QObject {
    Q_OBJECT
public:
    static constexpr char kPairedPhonesKey[] = "pairedPhones";
    static constexpr char kMacIDKey[] = "syncMacID";
    static constexpr char kKeyProblem[] = "The pairing key could not be read from the keyring.";
    static constexpr char kListenProblem[] = "Tavrik could not listen on the local network.";
    static constexpr char kInviteKeyProblem[] =
        "Tavrik could not read this computer's pairing key from your keyring. Unlock the keyring, then show a new code.";
    static constexpr int kInviteSeconds = 600;

    struct Phone {
        QString id;
        QString name; // at most 60 characters
        QDateTime pairedAt;
        std::optional<QDateTime> lastSeen;
        bool operator==(const Phone&) const = default;
    };

    struct Services {
        QSettings* store = nullptr; // pairedPhones, syncMacID
        std::function<bool()> syncEnabled; // the phoneSync setting
        std::function<void(bool)> setSyncEnabled; // stored at once
        SecretStore* secrets = nullptr;
        Clock* clock = nullptr; // null: the system clock
        std::function<QString()> computerName; // null: the desktop's name for this computer
        std::function<std::unique_ptr<ServiceAdvertiser>()> makeAdvertiser; // null: not announced
        QString appVersion;
        QHostAddress listenAddress = QHostAddress::Any;
        quint16 port = 0;
        std::function<void(std::function<void()>)> runner; // request work; null: the shared pool
    };

    explicit PhoneSync(Services services, QObject* parent = nullptr);
    ~PhoneSync() override; // stops the server

    const QList<Phone>& phones() const { return m_phones; }
    const std::optional<sync::PairingInvite>& invite() const { return m_invite; }
    bool listening() const { return m_server != nullptr; }
    const std::optional<QString>& problem() const { return m_problem; }
    const std::optional<Phone>& justPaired() const { return m_justPaired; }
    // Why the last makeInvite() made no invite; cleared by the next one made.
    const std::optional<QString>& inviteProblem() const { return m_inviteProblem; }
    SyncServer* server() const { return m_server.get(); }

    void setDatabase(std::shared_ptr<Database> database);
    void setCipher(std::optional<SegmentCipher> cipher);
    void setMeetingsFolder(const QString& folder);

    void start();
    void makeInvite();
    void cancelInvite();
    void remove(const Phone& phone);
    void handle(const SyncEvent& event);
    void stopServer();

signals:
    void phonesChanged();
    void inviteChanged();
    void listeningChanged();
    void problemChanged();
    void justPairedChanged();
    void inviteProblemChanged();
    // A paired phone ticked or unticked a commitment.
    void commitmentsChanged();

private:
    void startServer();
    // Writes the list under kPairedPhonesKey; nothing when it cannot be encoded.
    void save();
    // The computer's key; nothing when the keychain cannot give one.
    std::optional<SecureBytes> macKey() const;
    QString macID() const;
    QString macName() const;
    QSet<QString> phoneIDs() const;
    const Clock& clock() const;
    void setInvite(std::optional<sync::PairingInvite> invite);
    void setProblem(std::optional<QString> problem);
    void setInviteProblem(std::optional<QString> problem);
    void setJustPaired(std::optional<Phone> phone);

    Services m_services;
    QList<Phone> m_phones;
    std::optional<sync::PairingInvite> m_invite;
    std::optional<QString> m_problem;
    std::optional<QString> m_inviteProblem;
    std::optional<Phone> m_justPaired;
    std::unique_ptr<SyncServer> m_server;
    std::shared_ptr<Database> m_database;
    std::optional<SegmentCipher> m_cipher;
    QString m_meetingsFolder;
};

} // namespace tavrik
