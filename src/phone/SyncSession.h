#pragma once

// The inside of the sync server, shared by SyncServer.cpp, SyncSession.cpp and
// SyncRequests.cpp; nothing outside src/phone includes it.
//
// One request through it: the phone connects; SyncHost (on the thread
// "com.tavrik.sync") admits local peers up to kMaxConnections and gives each a
// SyncSession. The session cuts frames off its socket, takes the first as the
// plain opening (SyncCore::acceptNewPhone or storedKey decides), answers a
// challenge or a refusal, then opens each sealed request, checks its challenge
// and rising seq, and hands it to SyncCore::handle on the runner. The answer
// comes back through SyncCore::post to the sync thread, where the session
// seals and sends it and takes up the next frame.
//
// The phone id of an opening travels in clear, so anyone on the network can
// name a paired phone. A session counts as the phone's only once its first
// sealed request opens under the phone's key: only then is the phone marked
// seen, the handshake deadline lifted and the session kept when the table is
// full. Until then it is a stranger's: short-lived, at most a few from one
// address, and the first to go when a new connection finds no place. A
// stranger's connections give way to a newcomer from their own address once
// past a short grace, and to one from an address that holds no stranger's when
// theirs holds several; so a host that keeps reopening its connections keeps
// only its own share. The address a paired phone last proved itself from
// keeps a place: a newcomer from there always finds one.
//
// Lifetimes: SyncCore is shared by the server object, the sessions, the timers
// (weakly) and the request tasks, so a task that outlives a stop still has its
// database and cipher; its answer is dropped because the host has gone.

#include "common/Clock.h"
#include "common/SecureBytes.h"
#include "phone/SyncServer.h"
#include "phone/SyncWire.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

class QTcpServer;
class QTcpSocket;

namespace tavrik {

class SyncHost;

// The sentences a phone reads when it is turned away or a request fails.
namespace syncText {
inline constexpr char kVersionMismatch[] = "This version of Tavrik for iPhone does not match the computer's.";
inline constexpr char kInviteInvalid[] = "The pairing code is not valid any more. Show a new one on the computer.";
inline constexpr char kNotPaired[] = "This iPhone is not paired with this computer any more.";
inline constexpr char kNoMeeting[] = "No meeting.";
inline constexpr char kNoPromise[] = "No promise.";
inline constexpr char kCouldNotRead[] = "Tavrik on your computer could not read that.";
} // namespace syncText

// What the sessions and the request tasks share: the configuration, the
// invite and the paired set, the audio cache and the way back to the sync
// thread. Any thread.
class SyncCore {
public:
    using Runner = std::function<void(std::function<void()>)>;

    // The cut-off of settled commitments in a snapshot.
    static constexpr std::int64_t kSettledSeconds = 2'592'000; // 30 days
    static constexpr std::int64_t kSnapshotMeetings = 500;
    static constexpr int kSnapshotCommitments = 1000;

    explicit SyncCore(SyncServer::Config& config);

    const QString macID;
    const QString macName;
    const SecureBytes privateKey;
    const std::shared_ptr<Database> database;
    const std::optional<SegmentCipher> cipher;
    const QString meetingsFolder;
    SecretStore* const secrets;
    Clock& clock;
    const QString appVersion;
    const Runner runner;

    void setOnEvent(SyncServer::EventHandler handler); // before the server starts
    void raise(const SyncEvent& event) const;

    void setInvite(std::optional<sync::PairingInvite> invite);
    void setPhones(QSet<QString> phoneIDs);
    bool isPaired(const QString& phoneID) const;

    std::optional<SecureBytes> acceptNewPhone(const sync::Opening& opening);
    std::optional<SecureBytes> storedKey(const QString& phoneID);
    sync::Response handle(const sync::Request& request, const QString& phoneID);

    // The sync thread's host while the server runs. post() runs `work` there
    // later; once detached it is dropped.
    void attach(SyncHost* host);
    void detach();
    void post(std::function<void(SyncHost&)> work);

private:
    sync::Snapshot snapshot();
    QList<sync::Line> transcript(std::int64_t meetingID);
    sync::AudioChunk audioChunk(std::int64_t meetingID, std::int64_t offset);
    QByteArray loadAudio(std::int64_t meetingID); // audioMutex held

    SyncServer::EventHandler m_onEvent;

    mutable std::mutex m_stateMutex; // the invite and the paired set
    std::optional<sync::PairingInvite> m_invite;
    QSet<QString> m_phones;

    // The decrypted audio of the one meeting being sent; -1: none. Never held
    // together with m_stateMutex.
    mutable std::mutex m_audioMutex;
    std::int64_t m_audioID = -1;
    QByteArray m_audio;

    std::mutex m_hostMutex;
    SyncHost* m_host = nullptr;
};

// The meetings' decisions and action items, one per line: pieces cut at each
// line feed, trimmed of spaces and tabs, empty ones dropped.
QList<QString> nonEmptyLines(const QString& text);

class SyncSession;

// The listener and the open sessions; lives on the sync thread and is touched
// only there.
class SyncHost final : public QObject {
public:
    explicit SyncHost(std::shared_ptr<SyncCore> core);
    ~SyncHost() override;

    bool listen(const QHostAddress& address, quint16 port);
    quint16 port() const;
    SyncSession* session(quint64 id) const;
    // A phone left the paired set: its sessions close once no answer is in flight.
    void phonesChanged();
    // Stops listening and closes every session at once.
    void shutdown();

    void removeSession(quint64 id);
    // The session's first sealed request opened: its address is the phone's.
    void proved(const SyncSession& session);

    // One address per peer: an IPv4 peer of a dual-stack socket as IPv4.
    static QHostAddress peerAddress(const QHostAddress& address);

private:
    void acceptPending();
    // A place for one more session from `peer`, freed from an unproven one
    // when needed; false when none may give way.
    bool makeRoom(const QHostAddress& peer);
    // Whether a paired phone last proved itself from this address.
    bool isPhoneAddress(const QHostAddress& address) const;

    std::shared_ptr<SyncCore> m_core;
    QTcpServer* m_server = nullptr;
    std::map<quint64, SyncSession*> m_sessions; // children of this host
    quint64 m_nextID = 1;
    // Per paired phone, the address it last proved itself from. Kept in
    // memory only: until the phone's first visit after a start, no place is
    // kept.
    QHash<QString, QHostAddress> m_phoneAddresses;
};

// One phone connection. Lives on the sync thread; see the header comment above
// for its course.
class SyncSession final : public QObject {
public:
    // Bytes taken off the socket at a time, and what the socket may hold
    // while a request is served and a frame already waits.
    static constexpr qint64 kReadChunk = 1'048'576;
    // The largest frame accepted before the handshake: an opening is small,
    // so a peer that has not proved anything cannot make us hold 24 MiB.
    static constexpr std::uint32_t kMaxOpeningLength = 65'536;
    // From the connection to the first sealed request that opens; a phone
    // on the same network needs a fraction of it.
    static constexpr Clock::Duration kHandshakeDeadline{5'000};
    // A connection younger than this is not pushed out for a newer one: a
    // peer that reconnects at once could otherwise push out, one after the
    // other, every connection up to a phone's in the middle of its handshake.
    static constexpr Clock::Duration kHandshakeGrace{2'000};
    static constexpr Clock::Duration kRefusalClose{1'000};
    // Answers a peer has not taken yet; past this no further request is
    // taken up, so a phone that asks without reading cannot pile them up.
    static constexpr qint64 kMaxUnsentBytes = 4 * kReadChunk;
    // How long an orderly close may wait for the peer to take the last answer.
    static constexpr Clock::Duration kFlushDeadline{10'000};

    SyncSession(quint64 id, QTcpSocket* socket, std::shared_ptr<SyncCore> core, SyncHost* host);
    ~SyncSession() override;

    void start();
    // Its first sealed request opened: the peer holds the phone's key.
    bool proven() const { return m_proven; }
    Clock::MonotonicTime startedAt() const { return m_startedAt; }
    const QHostAddress& peer() const { return m_peer; }
    const QString& phoneID() const { return m_phoneID; }
    quint64 id() const { return m_id; }
    // Closes at once: a broken message, the deadline, a stop.
    void cancel();
    void phonesChanged();
    void sendResponse(std::int64_t seq, const sync::Response& response);
    void handshakeDeadline();

private:
    void pump();
    void processPending();
    void handleOpening(const QByteArray& frame);
    void sendChallenge(const std::optional<QByteArray>& challenge, const std::optional<QString>& refused);
    void refuse(const QString& text);
    void serve(const sync::Envelope<sync::Request>& envelope);
    // Closes once what was written has gone out (an unpair answer still arrives).
    void closeAfterWrites();
    void ended();
    // Busy with a request, or its answers not taken yet: no next frame now.
    bool holding() const;
    TimerHandle scheduleHere(Clock::Duration delay, std::function<void(SyncSession&)> work);

    const quint64 m_id;
    QTcpSocket* const m_socket; // child
    const std::shared_ptr<SyncCore> m_core;
    SyncHost* const m_host;
    const QHostAddress m_peer;

    QByteArray m_buffer;
    std::optional<SecureBytes> m_key;
    QString m_phoneID;
    QByteArray m_challenge;
    std::int64_t m_lastSeq = -1;
    bool m_busy = false;
    bool m_proven = false;
    Clock::MonotonicTime m_startedAt;
    bool m_closed = false; // nothing more is taken up or sent
    bool m_ended = false; // reported to the host
    QList<QByteArray> m_pending;
    TimerHandle m_deadline;
    TimerHandle m_refusalClose;
    TimerHandle m_flushDeadline;
};

} // namespace tavrik
