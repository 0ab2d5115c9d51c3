#include "phone/PhoneSync.h"

#include "common/Clock.h"
#include "common/Json.h"
#include "common/Log.h"
#include "common/MainThread.h"
#include "phone/SyncCrypto.h"
#include "platform/mdns/ServiceAdvertiser.h"
#include "platform/secrets/SecretStore.h"
#include "platform/session/ComputerName.h"
#include "storage/KeychainKey.h"

#include <QPointer>
#include <QSettings>

#include <algorithm>
#include <cmath>

namespace tavrik {

namespace {

// Stored dates count seconds from 2001-01-01T00:00:00Z, the form the list
// has always had on disk.
const QDateTime& referenceDate()
{
    static const QDateTime date(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return date;
}

double storedSeconds(const QDateTime& date)
{
    return double(referenceDate().msecsTo(date)) / 1000.0;
}

std::optional<QDateTime> dateFromStored(const nlohmann::json& value)
{
    if (!value.is_number())
        return std::nullopt;
    const double seconds = value.get<double>();
    if (!std::isfinite(seconds) || std::abs(seconds) > 1e12)
        return std::nullopt;
    return referenceDate().addMSecs(std::llround(seconds * 1000.0));
}

std::optional<QByteArray> encodePhones(const QList<PhoneSync::Phone>& phones)
{
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const PhoneSync::Phone& phone : phones) {
        nlohmann::ordered_json entry;
        entry["id"] = phone.id;
        entry["name"] = phone.name;
        entry["pairedAt"] = storedSeconds(phone.pairedAt);
        if (phone.lastSeen)
            entry["lastSeen"] = storedSeconds(*phone.lastSeen);
        array.push_back(std::move(entry));
    }
    const std::optional<std::string> text = Json::tryWrite(array);
    if (!text)
        return std::nullopt;
    return QByteArray::fromStdString(*text);
}

// One bad entry spoils the whole list, as the list was always read.
std::optional<QList<PhoneSync::Phone>> decodePhones(const QByteArray& data)
{
    const std::optional<nlohmann::json> parsed = Json::parse(std::string_view(data.constData(), std::size_t(data.size())));
    if (!parsed || !parsed->is_array())
        return std::nullopt;
    QList<PhoneSync::Phone> phones;
    for (const nlohmann::json& entry : *parsed) {
        if (!entry.is_object())
            return std::nullopt;
        const auto id = entry.find("id");
        const auto name = entry.find("name");
        const auto pairedAt = entry.find("pairedAt");
        if (id == entry.end() || !id->is_string() || name == entry.end() || !name->is_string() || pairedAt == entry.end())
            return std::nullopt;
        PhoneSync::Phone phone;
        phone.id = id->get<QString>();
        phone.name = name->get<QString>();
        const std::optional<QDateTime> paired = dateFromStored(*pairedAt);
        if (!paired)
            return std::nullopt;
        phone.pairedAt = *paired;
        if (const auto lastSeen = entry.find("lastSeen"); lastSeen != entry.end() && !lastSeen->is_null()) {
            phone.lastSeen = dateFromStored(*lastSeen);
            if (!phone.lastSeen)
                return std::nullopt;
        }
        phones.append(std::move(phone));
    }
    return phones;
}

} // namespace

PhoneSync::PhoneSync(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (m_services.store) {
        const QByteArray data = m_services.store->value(QLatin1String(kPairedPhonesKey)).toByteArray();
        if (!data.isEmpty())
            m_phones = decodePhones(data).value_or(QList<Phone>());
    }
}

PhoneSync::~PhoneSync()
{
    if (m_server)
        m_server->stop();
}

void PhoneSync::setDatabase(std::shared_ptr<Database> database)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    m_database = std::move(database);
}

void PhoneSync::setCipher(std::optional<SegmentCipher> cipher)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    m_cipher = std::move(cipher);
}

void PhoneSync::setMeetingsFolder(const QString& folder)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    m_meetingsFolder = folder;
}

void PhoneSync::start()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const bool enabled = m_services.syncEnabled && m_services.syncEnabled();
    // An expired invite still counts: it keeps the server up until it is
    // cancelled or replaced, and the server refuses it.
    if (!enabled || (m_phones.isEmpty() && !m_invite)) {
        stopServer();
        return;
    }
    if (m_server || !m_database)
        return;
    startServer();
}

void PhoneSync::makeInvite()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (m_services.setSyncEnabled)
        m_services.setSyncEnabled(true);
    const std::optional<SecureBytes> key = macKey();
    const std::optional<QByteArray> publicKey = key ? sync::publicKey(*key) : std::nullopt;
    if (!publicKey) {
        setInviteProblem(QString::fromUtf8(kInviteKeyProblem));
        return;
    }
    // A secret the generator could not vouch for would let a guesser pair.
    const std::optional<QByteArray> secret = sync::randomBytes(sync::kInviteSecretLength);
    if (!secret) {
        qCCritical(lcApp, "Phone sync: no invite, the random generator failed");
        return;
    }

    sync::PairingInvite invite;
    invite.v = sync::kVersion;
    invite.macID = macID();
    invite.macName = macName();
    invite.macKey = *publicKey;
    invite.secret = *secret;
    invite.expires = clock().now().addSecs(kInviteSeconds);
    setInviteProblem(std::nullopt);
    setInvite(std::move(invite));
    setJustPaired(std::nullopt);

    start();
    // A server made by start() took the invite already; one that was running
    // gets it now, and the earlier invite can no longer pair.
    if (m_server)
        m_server->setInvite(m_invite);
}

void PhoneSync::cancelInvite()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    setInvite(std::nullopt);
    if (m_server)
        m_server->setInvite(std::nullopt);
    start();
}

void PhoneSync::remove(const Phone& phone)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    // Once, without retrying: a key left behind cannot reconnect, since the
    // server admits only ids of the paired set.
    if (m_services.secrets)
        KeychainKey(*m_services.secrets).remove(KeychainKey::syncPairAccount(phone.id));
    const qsizetype removed = m_phones.removeIf([&](const Phone& entry) { return entry.id == phone.id; });
    save();
    if (removed > 0)
        emit phonesChanged();
    // The server closes the sessions of an id that leaves the set.
    if (m_server)
        m_server->setPhones(phoneIDs());
    start();
}

void PhoneSync::handle(const SyncEvent& event)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    switch (event.kind) {
    case SyncEvent::Kind::paired: {
        m_phones.removeIf([&](const Phone& entry) { return entry.id == event.phoneID; });
        const QDateTime now = clock().now();
        Phone phone{event.phoneID, event.phoneName, now, now};
        m_phones.append(phone);
        setJustPaired(phone);
        setInvite(std::nullopt);
        if (m_server) {
            m_server->setInvite(std::nullopt);
            m_server->setPhones(phoneIDs());
        }
        save();
        emit phonesChanged();
        return;
    }
    case SyncEvent::Kind::seen: {
        const auto entry = std::find_if(m_phones.begin(), m_phones.end(), [&](const Phone& p) { return p.id == event.phoneID; });
        if (entry == m_phones.end())
            return;
        const QDateTime now = clock().now();
        const bool changed = entry->lastSeen != now;
        entry->lastSeen = now;
        save();
        if (changed)
            emit phonesChanged();
        return;
    }
    case SyncEvent::Kind::unpaired: {
        const auto entry = std::find_if(m_phones.cbegin(), m_phones.cend(), [&](const Phone& p) { return p.id == event.phoneID; });
        if (entry != m_phones.cend())
            remove(Phone(*entry));
        return;
    }
    case SyncEvent::Kind::changedLoops:
        emit commitmentsChanged();
        return;
    }
}

void PhoneSync::stopServer()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (!m_server)
        return;
    m_server->stop();
    m_server.reset();
    emit listeningChanged();
}

void PhoneSync::startServer()
{
    const std::optional<SecureBytes> key = macKey();
    if (!key || !sync::publicKey(*key)) {
        setProblem(QString::fromUtf8(kKeyProblem));
        return;
    }

    SyncServer::Config config;
    config.macID = macID();
    config.macName = macName();
    config.privateKey = *key;
    config.database = m_database;
    config.cipher = m_cipher;
    config.meetingsFolder = m_meetingsFolder;
    config.secrets = m_services.secrets;
    config.clock = m_services.clock;
    if (m_services.makeAdvertiser)
        config.advertiser = m_services.makeAdvertiser();
    config.appVersion = m_services.appVersion;
    config.listenAddress = m_services.listenAddress;
    config.port = m_services.port;
    config.runner = m_services.runner;

    auto server = std::make_unique<SyncServer>(std::move(config));
    // Events arrive on the sync thread or a request task; the model changes
    // only on the main thread, and not at all once it is gone.
    server->setOnEvent(
        [self = QPointer<PhoneSync>(this)](const SyncEvent& event) { runOnMain(self, [self, event] { self->handle(event); }); });
    server->setInvite(m_invite);
    server->setPhones(phoneIDs());
    if (!server->start()) {
        setProblem(QString::fromUtf8(kListenProblem));
        qCWarning(lcApp, "Phone sync: listener failed");
        return;
    }
    m_server = std::move(server);
    emit listeningChanged();
    setProblem(std::nullopt);
}

void PhoneSync::save()
{
    if (!m_services.store)
        return;
    if (const std::optional<QByteArray> data = encodePhones(m_phones))
        m_services.store->setValue(QLatin1String(kPairedPhonesKey), *data);
}

std::optional<SecureBytes> PhoneSync::macKey() const
{
    if (!m_services.secrets)
        return std::nullopt;
    try {
        SecureBytes key = KeychainKey(*m_services.secrets).loadOrCreate(KeychainKey::kSyncMacKeyAccount);
        if (key.size() != std::size_t(sync::kKeyLength))
            return std::nullopt;
        return key;
    } catch (const KeychainKey::Failure&) {
        return std::nullopt;
    }
}

QString PhoneSync::macID() const
{
    if (!m_services.store)
        return {};
    return SyncServer::macID(*m_services.store);
}

QString PhoneSync::macName() const
{
    const QString name = m_services.computerName ? m_services.computerName() : computerName();
    return name.trimmed().isEmpty() ? QStringLiteral("Computer") : name;
}

QSet<QString> PhoneSync::phoneIDs() const
{
    QSet<QString> ids;
    for (const Phone& phone : m_phones)
        ids.insert(phone.id);
    return ids;
}

const Clock& PhoneSync::clock() const
{
    return m_services.clock ? *m_services.clock : Clock::system();
}

void PhoneSync::setInvite(std::optional<sync::PairingInvite> invite)
{
    if (m_invite == invite)
        return;
    m_invite = std::move(invite);
    emit inviteChanged();
}

void PhoneSync::setProblem(std::optional<QString> problem)
{
    if (m_problem == problem)
        return;
    m_problem = std::move(problem);
    emit problemChanged();
}

void PhoneSync::setInviteProblem(std::optional<QString> problem)
{
    if (m_inviteProblem == problem)
        return;
    m_inviteProblem = std::move(problem);
    emit inviteProblemChanged();
}

void PhoneSync::setJustPaired(std::optional<Phone> phone)
{
    if (m_justPaired == phone)
        return;
    m_justPaired = std::move(phone);
    emit justPairedChanged();
}

} // namespace tavrik
