#include "phone/SyncSession.h"

#include "common/MainThread.h"
#include "phone/SyncCrypto.h"

#include <QTcpSocket>

#include <algorithm>

namespace tavrik {

SyncSession::SyncSession(quint64 id, QTcpSocket* socket, std::shared_ptr<SyncCore> core, SyncHost* host)
    : QObject(host)
    , m_id(id)
    , m_socket(socket)
    , m_core(std::move(core))
    , m_host(host)
    , m_peer(SyncHost::peerAddress(socket->peerAddress()))
{
    socket->setParent(this);
}

SyncSession::~SyncSession()
{
    // The socket is a child and would report its end to a half-destroyed session.
    QObject::disconnect(m_socket, nullptr, this, nullptr);
    m_socket->abort();
}

void SyncSession::start()
{
    m_socket->setReadBufferSize(kReadChunk);
    connect(m_socket, &QTcpSocket::readyRead, this, [this] { pump(); });
    connect(m_socket, &QTcpSocket::bytesWritten, this, [this] {
        if (holding())
            return;
        processPending();
        pump();
    });
    connect(m_socket, &QTcpSocket::disconnected, this, [this] { ended(); });
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        // The peer's close arrives as disconnected() too.
        if (error != QAbstractSocket::RemoteHostClosedError)
            cancel();
    });
    m_startedAt = m_core->clock.monotonicNow();
    m_deadline = scheduleHere(kHandshakeDeadline, [](SyncSession& session) { session.handshakeDeadline(); });
    pump(); // bytes that came before the signals were connected
}

TimerHandle SyncSession::scheduleHere(Clock::Duration delay, std::function<void(SyncSession&)> work)
{
    // The clock may fire on any thread (the main thread, a test's): the work
    // hops to the sync thread and finds the session there, if it still exists.
    std::weak_ptr<SyncCore> weak = m_core;
    const quint64 id = m_id;
    return m_core->clock.schedule(delay, [weak, id, work = std::move(work)] {
        if (const std::shared_ptr<SyncCore> core = weak.lock())
            core->post([id, work](SyncHost& host) {
                if (SyncSession* session = host.session(id))
                    work(*session);
            });
    });
}

bool SyncSession::holding() const
{
    return m_busy || m_socket->bytesToWrite() > kMaxUnsentBytes;
}

void SyncSession::pump()
{
    while (!m_closed) {
        // Bounded memory: while a request is served and a frame already
        // waits, nothing more is read. The socket's buffer stops at
        // kReadChunk and TCP holds the phone back.
        if (holding() && !m_pending.isEmpty())
            return;
        // No more than is there: read(n) sets aside n bytes before it reads.
        const QByteArray bytes = m_socket->read(std::min(kReadChunk, m_socket->bytesAvailable()));
        if (bytes.isEmpty())
            return;
        m_buffer.append(bytes);
        // Before the handshake no frame may be longer than an opening can be.
        std::optional<QList<QByteArray>> frames = sync::takeFrames(m_buffer, m_key ? sync::kMaxFrameLength : kMaxOpeningLength);
        if (!frames) {
            cancel();
            return;
        }
        m_pending.append(*frames);
        processPending();
    }
}

void SyncSession::processPending()
{
    while (!m_closed && !holding() && !m_pending.isEmpty()) {
        const QByteArray frame = m_pending.takeFirst();
        // Until an opening is accepted every frame is taken as one, also
        // those that follow a refusal.
        if (!m_key) {
            handleOpening(frame);
            continue;
        }
        if (!m_core->isPaired(m_phoneID)) {
            cancel();
            return;
        }
        m_busy = true;
        const std::optional<QByteArray> plain = sync::open(*m_key, frame);
        const std::optional<sync::Envelope<sync::Request>> envelope = plain ? sync::decodeRequestEnvelope(*plain) : std::nullopt;
        if (!envelope || envelope->challenge != m_challenge || envelope->seq <= m_lastSeq) {
            cancel();
            return;
        }
        m_lastSeq = envelope->seq;
        if (!m_proven) {
            m_proven = true;
            m_deadline.cancel();
            m_host->proved(*this);
            m_core->raise({SyncEvent::Kind::seen, m_phoneID, {}});
        }
        serve(*envelope);
    }
}

void SyncSession::handleOpening(const QByteArray& frame)
{
    const std::optional<sync::Opening> opening = sync::decodeOpening(frame);
    if (!opening || opening->v != sync::kVersion) {
        refuse(QString::fromUtf8(syncText::kVersionMismatch));
        return;
    }
    std::optional<SecureBytes> key;
    if (opening->phoneKey) {
        key = m_core->acceptNewPhone(*opening);
        if (!key) {
            refuse(QString::fromUtf8(syncText::kInviteInvalid));
            return;
        }
    } else {
        key = m_core->storedKey(opening->phoneID);
        if (!key) {
            refuse(QString::fromUtf8(syncText::kNotPaired));
            return;
        }
    }
    // Without a fresh challenge old answers could be replayed: no session.
    std::optional<QByteArray> challenge = sync::randomBytes(sync::kChallengeLength);
    if (!challenge) {
        cancel();
        return;
    }
    m_key = std::move(key);
    m_phoneID = opening->phoneID;
    m_challenge = *challenge;
    sendChallenge(m_challenge, std::nullopt);
}

void SyncSession::sendChallenge(const std::optional<QByteArray>& challenge, const std::optional<QString>& refused)
{
    m_socket->write(sync::frame(sync::encode(sync::Challenge{challenge, refused})));
}

void SyncSession::refuse(const QString& text)
{
    sendChallenge(std::nullopt, text);
    // Whatever comes meanwhile, the connection ends a second after the first
    // refusal.
    if (!m_refusalClose.isActive())
        m_refusalClose = scheduleHere(kRefusalClose, [](SyncSession& session) { session.cancel(); });
}

void SyncSession::serve(const sync::Envelope<sync::Request>& envelope)
{
    runInBackground(m_core->runner, [core = m_core, id = m_id, seq = envelope.seq, request = envelope.body, phoneID = m_phoneID] {
        sync::Response response = core->handle(request, phoneID);
        core->post([id, seq, response = std::move(response)](SyncHost& host) {
            if (SyncSession* session = host.session(id))
                session->sendResponse(seq, response);
        });
    });
}

void SyncSession::sendResponse(std::int64_t seq, const sync::Response& response)
{
    if (m_closed)
        return;
    const sync::Envelope<sync::Response> envelope{m_challenge, seq, response};
    if (const std::optional<QByteArray> box = sync::seal(*m_key, sync::encode(envelope)))
        m_socket->write(sync::frame(*box));
    m_busy = false;
    // Unpaired meanwhile (by this very request, or from the computer): the
    // answer still goes out, then the connection ends.
    if (!m_core->isPaired(m_phoneID)) {
        closeAfterWrites();
        return;
    }
    processPending();
    pump();
}

void SyncSession::phonesChanged()
{
    if (!m_closed && m_key && !m_busy && !m_core->isPaired(m_phoneID))
        closeAfterWrites();
}

void SyncSession::handshakeDeadline()
{
    if (!m_proven)
        cancel();
}

void SyncSession::closeAfterWrites()
{
    m_closed = true;
    m_socket->disconnectFromHost();
    if (m_socket->state() == QAbstractSocket::UnconnectedState) {
        ended();
        return;
    }
    m_flushDeadline = scheduleHere(kFlushDeadline, [](SyncSession& session) { session.cancel(); });
}

void SyncSession::cancel()
{
    m_closed = true;
    m_socket->abort();
    ended();
}

void SyncSession::ended()
{
    if (m_ended)
        return;
    m_ended = true;
    m_closed = true;
    m_deadline.cancel();
    m_refusalClose.cancel();
    m_flushDeadline.cancel();
    m_host->removeSession(m_id);
}

} // namespace tavrik
