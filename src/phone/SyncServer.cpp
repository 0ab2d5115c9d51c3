#include "phone/SyncServer.h"

#include "common/Log.h"
#include "common/Text.h"
#include "phone/SyncCrypto.h"
#include "phone/SyncSession.h"
#include "platform/mdns/ServiceAdvertiser.h"
#include "storage/KeychainKey.h"

#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUuid>

#include <algorithm>

namespace tavrik {

namespace {

const QString kThreadName = QStringLiteral("com.tavrik.sync");
constexpr qsizetype kPhoneNameLength = 60; // user-perceived characters

bool isLocalIPv4(quint32 address)
{
    const quint32 first = address >> 24;
    const quint32 second = (address >> 16) & 0xFF;
    return first == 10 || first == 127 || (first == 169 && second == 254) || (first == 172 && (second & 0xF0) == 0x10)
        || (first == 192 && second == 168);
}

} // namespace

// ---- SyncCore: what every session and request task shares

SyncCore::SyncCore(SyncServer::Config& config)
    : macID(config.macID)
    , macName(config.macName)
    , privateKey(config.privateKey)
    , database(config.database)
    , cipher(config.cipher)
    , meetingsFolder(config.meetingsFolder)
    , secrets(config.secrets)
    , clock(config.clock ? *config.clock : Clock::system())
    , appVersion(config.appVersion)
    , runner(config.runner)
{
}

void SyncCore::setOnEvent(SyncServer::EventHandler handler)
{
    m_onEvent = std::move(handler);
}

void SyncCore::raise(const SyncEvent& event) const
{
    if (m_onEvent)
        m_onEvent(event);
}

void SyncCore::setInvite(std::optional<sync::PairingInvite> invite)
{
    std::lock_guard lock(m_stateMutex);
    m_invite = std::move(invite);
}

void SyncCore::setPhones(QSet<QString> phoneIDs)
{
    {
        std::lock_guard lock(m_stateMutex);
        m_phones = std::move(phoneIDs);
    }
    post([](SyncHost& host) { host.phonesChanged(); });
}

bool SyncCore::isPaired(const QString& phoneID) const
{
    std::lock_guard lock(m_stateMutex);
    return m_phones.contains(phoneID);
}

std::optional<SecureBytes> SyncCore::acceptNewPhone(const sync::Opening& opening)
{
    if (!opening.phoneKey || !opening.proof)
        return std::nullopt;
    bool wasPaired = false;
    {
        // The test of the invite and its use in one hold of the lock: one
        // invite pairs at most one phone, however many race for it.
        std::lock_guard lock(m_stateMutex);
        if (!m_invite || !(m_invite->expires > clock.now())
            || !sync::proofIsValid(m_invite->secret, *opening.phoneKey, opening.phoneID, *opening.proof))
            return std::nullopt;
        m_invite.reset();
        wasPaired = m_phones.contains(opening.phoneID);
        m_phones.insert(opening.phoneID);
    }

    std::optional<SecureBytes> key = sync::sessionKey(privateKey, *opening.phoneKey, macID, opening.phoneID);
    bool stored = false;
    if (key && secrets) {
        try {
            stored = KeychainKey(*secrets).store(*key, KeychainKey::syncPairAccount(opening.phoneID)).isOk();
        } catch (const std::exception&) {
            stored = false;
        }
    }
    if (!stored) {
        // A pairing whose key is not kept could never come back: refuse it now
        // rather than let the phone believe it is paired. The invite stays
        // used; a phone that was paired before keeps its earlier pairing.
        if (!wasPaired) {
            std::lock_guard lock(m_stateMutex);
            m_phones.remove(opening.phoneID);
        }
        return std::nullopt;
    }
    raise({SyncEvent::Kind::paired, opening.phoneID, graphemePrefix(opening.phoneName, kPhoneNameLength)});
    return key;
}

std::optional<SecureBytes> SyncCore::storedKey(const QString& phoneID)
{
    if (!isPaired(phoneID) || !secrets)
        return std::nullopt;
    try {
        std::optional<SecureBytes> key = KeychainKey(*secrets).read(KeychainKey::syncPairAccount(phoneID));
        if (!key || key->size() != std::size_t(sync::kKeyLength))
            return std::nullopt;
        return key;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void SyncCore::attach(SyncHost* host)
{
    std::lock_guard lock(m_hostMutex);
    m_host = host;
}

void SyncCore::detach()
{
    std::lock_guard lock(m_hostMutex);
    m_host = nullptr;
}

void SyncCore::post(std::function<void(SyncHost&)> work)
{
    // The host is deleted on its own thread only after detach(), and Qt drops
    // the events still queued for a deleted object.
    std::lock_guard lock(m_hostMutex);
    if (!m_host)
        return;
    SyncHost* host = m_host;
    QMetaObject::invokeMethod(
        host, [host, work = std::move(work)] { work(*host); }, Qt::QueuedConnection);
}

// ---- SyncHost: the listener and the sessions, on the sync thread

SyncHost::SyncHost(std::shared_ptr<SyncCore> core)
    : m_core(std::move(core))
{
}

SyncHost::~SyncHost() = default;

bool SyncHost::listen(const QHostAddress& address, quint16 port)
{
    m_server = new QTcpServer(this);
    QObject::connect(m_server, &QTcpServer::newConnection, this, [this] { acceptPending(); });
    // Not restarted: the model starts a new server when sync is turned on again.
    QObject::connect(m_server, &QTcpServer::acceptError, this,
                     [](QAbstractSocket::SocketError) { qCWarning(lcApp, "Phone sync: listener stopped"); });
    return m_server->listen(address, port);
}

quint16 SyncHost::port() const
{
    return m_server ? m_server->serverPort() : 0;
}

SyncSession* SyncHost::session(quint64 id) const
{
    const auto found = m_sessions.find(id);
    return found == m_sessions.end() ? nullptr : found->second;
}

void SyncHost::acceptPending()
{
    while (m_server && m_server->hasPendingConnections()) {
        QTcpSocket* socket = m_server->nextPendingConnection();
        if (!SyncServer::isLocal(socket->peerAddress()) || !makeRoom(peerAddress(socket->peerAddress()))) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        const quint64 id = m_nextID++;
        auto* session = new SyncSession(id, socket, m_core, this);
        m_sessions.emplace(id, session);
        session->start();
    }
}

QHostAddress SyncHost::peerAddress(const QHostAddress& address)
{
    bool isIPv4 = false;
    const quint32 ipv4 = address.toIPv4Address(&isIPv4);
    return isIPv4 ? QHostAddress(ipv4) : address;
}

bool SyncHost::isPhoneAddress(const QHostAddress& address) const
{
    return std::any_of(m_phoneAddresses.cbegin(), m_phoneAddresses.cend(), [&](const QHostAddress& kept) { return kept == address; });
}

bool SyncHost::makeRoom(const QHostAddress& peer)
{
    // The unproven sessions by address, each list oldest first (ids rise).
    QHash<QHostAddress, QList<SyncSession*>> unproven;
    for (const auto& entry : m_sessions) {
        if (!entry.second->proven())
            unproven[entry.second->peer()].append(entry.second);
    }
    const Clock::MonotonicTime graceStart = m_core->clock.monotonicNow() - SyncSession::kHandshakeGrace;
    const auto pastGrace = [&](const SyncSession* session) { return session->startedAt() <= graceStart; };
    // The phone is expected from its own address, and its handshake is
    // quick: there the newest connection wins.
    const bool phoneAddress = isPhoneAddress(peer);
    const QList<SyncSession*> own = unproven.value(peer);
    const bool full = int(m_sessions.size()) >= SyncServer::kMaxConnections;

    SyncSession* givesWay = nullptr;
    if (own.size() >= SyncServer::kMaxUnprovenPerAddress || (full && !own.isEmpty())) {
        // An address that already holds unproven connections takes only its
        // own places, and not before a grace (a peer that reconnects at once
        // would otherwise push out its own phone in the middle of a handshake).
        if (!phoneAddress && !pastGrace(own.front()))
            return false;
        givesWay = own.front();
    } else if (full) {
        // A newcomer from an address holding none: the address holding the
        // most gives way, counting the phone's address one short for its
        // kept place. A lone connection per address keeps its grace.
        int most = 0;
        for (auto it = unproven.cbegin(); it != unproven.cend(); ++it) {
            const int count = int(it->size()) - (isPhoneAddress(it.key()) ? 1 : 0);
            if (count <= 0)
                continue;
            SyncSession* oldest = it->front();
            if (count > most || (count == most && oldest->id() < givesWay->id())) {
                most = count;
                givesWay = oldest;
            }
        }
        if (!givesWay || (most < 2 && !phoneAddress && !pastGrace(givesWay)))
            return false;
    }
    if (givesWay)
        givesWay->cancel(); // leaves the table
    return int(m_sessions.size()) < SyncServer::kMaxConnections;
}

void SyncHost::removeSession(quint64 id)
{
    const auto found = m_sessions.find(id);
    if (found == m_sessions.end())
        return;
    // Later: the session may be in the middle of one of its own calls.
    found->second->deleteLater();
    m_sessions.erase(found);
}

void SyncHost::proved(const SyncSession& session)
{
    m_phoneAddresses.insert(session.phoneID(), session.peer());
}

void SyncHost::phonesChanged()
{
    // A phone no longer paired keeps no place.
    m_phoneAddresses.removeIf([this](const auto& entry) { return !m_core->isPaired(entry.key()); });

    // Copied: a session that closes at once leaves the table.
    QList<SyncSession*> sessions;
    for (const auto& entry : m_sessions)
        sessions.append(entry.second);
    for (SyncSession* session : sessions)
        session->phonesChanged();
}

void SyncHost::shutdown()
{
    if (m_server)
        m_server->close();
    // A session's end reports back to this table; it is emptied first.
    for (auto& entry : std::exchange(m_sessions, {}))
        delete entry.second;
}

// ---- SyncServer

struct SyncServer::Impl {
    std::shared_ptr<SyncCore> core;
    std::unique_ptr<ServiceAdvertiser> advertiser;
    QHostAddress listenAddress;
    quint16 requestedPort = 0;
    std::unique_ptr<QThread> thread;
    SyncHost* host = nullptr; // lives on `thread`
    quint16 port = 0;
};

SyncServer::SyncServer(Config config)
    : d(std::make_unique<Impl>())
{
    d->advertiser = std::move(config.advertiser);
    d->listenAddress = config.listenAddress;
    d->requestedPort = config.port;
    d->core = std::make_shared<SyncCore>(config);
}

SyncServer::~SyncServer()
{
    stop();
}

void SyncServer::setOnEvent(EventHandler handler)
{
    d->core->setOnEvent(std::move(handler));
}

bool SyncServer::start()
{
    if (d->thread)
        return true;
    auto thread = std::make_unique<QThread>();
    thread->setObjectName(kThreadName);
    thread->start();
    auto* host = new SyncHost(d->core);
    host->moveToThread(thread.get());
    bool listening = false;
    quint16 port = 0;
    QMetaObject::invokeMethod(
        host,
        [&] {
            listening = host->listen(d->listenAddress, d->requestedPort);
            port = host->port();
        },
        Qt::BlockingQueuedConnection);
    if (!listening) {
        QMetaObject::invokeMethod(
            host, [host] { delete host; }, Qt::BlockingQueuedConnection);
        thread->quit();
        thread->wait();
        return false;
    }
    d->thread = std::move(thread);
    d->host = host;
    d->port = port;
    d->core->attach(host);
    if (d->advertiser)
        d->advertiser->publish(d->core->macID, QString::fromLatin1(kServiceType), port);
    return true;
}

void SyncServer::stop()
{
    if (!d->thread)
        return;
    if (d->advertiser)
        d->advertiser->withdraw();
    d->core->detach();
    SyncHost* host = std::exchange(d->host, nullptr);
    QMetaObject::invokeMethod(
        host,
        [host] {
            host->shutdown();
            delete host;
        },
        Qt::BlockingQueuedConnection);
    d->thread->quit();
    d->thread->wait();
    d->thread.reset();
    d->port = 0;
}

quint16 SyncServer::port() const
{
    return d->port;
}

void SyncServer::setInvite(std::optional<sync::PairingInvite> invite)
{
    d->core->setInvite(std::move(invite));
}

void SyncServer::setPhones(QSet<QString> phoneIDs)
{
    d->core->setPhones(std::move(phoneIDs));
}

bool SyncServer::isLocal(const QHostAddress& address)
{
    switch (address.protocol()) {
    case QAbstractSocket::IPv4Protocol:
        return isLocalIPv4(address.toIPv4Address());
    case QAbstractSocket::IPv6Protocol: {
        if (address.isLoopback() || address.isLinkLocal())
            return true;
        const Q_IPV6ADDR raw = address.toIPv6Address();
        // ::ffff:a.b.c.d carries an IPv4 peer on a dual-stack socket.
        bool mapped = raw[10] == 0xFF && raw[11] == 0xFF;
        for (int i = 0; i < 10 && mapped; ++i)
            mapped = raw[i] == 0;
        if (mapped)
            return isLocalIPv4(quint32(raw[12]) << 24 | quint32(raw[13]) << 16 | quint32(raw[14]) << 8 | quint32(raw[15]));
        return (raw[0] & 0xFE) == 0xFC; // unique-local fc00::/7
    }
    default:
        return false;
    }
}

QString SyncServer::macID(QSettings& store)
{
    const QVariant stored = store.value(QStringLiteral("syncMacID"));
    if (stored.typeId() == QMetaType::QString && !stored.toString().isEmpty())
        return stored.toString();
    const QString made = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    store.setValue(QStringLiteral("syncMacID"), made);
    store.sync();
    return made;
}

std::optional<SecureBytes> SyncServer::acceptNewPhone(const sync::Opening& opening)
{
    return d->core->acceptNewPhone(opening);
}

std::optional<SecureBytes> SyncServer::storedKey(const QString& phoneID)
{
    return d->core->storedKey(phoneID);
}

sync::Response SyncServer::handle(const sync::Request& request, const QString& phoneID)
{
    return d->core->handle(request, phoneID);
}

} // namespace tavrik
