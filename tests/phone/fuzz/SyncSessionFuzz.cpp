// Feeds arbitrary bytes to a real sync session as a phone on 127.0.0.1 would
// send them: the listener and its sessions run on this thread with an inline
// request runner and a manual clock. The first byte picks the start: the rest
// as raw bytes before any handshake, or a valid opening (of a paired phone,
// or of a new one pairing with the open invite) made with fixed keys, after
// which the rest is cut into pieces: sealed requests in a well-formed
// envelope with the connection's challenge, sealed arbitrary text, plain
// frames and raw bytes. The database behind the requests is left out:
// SyncCore::handle is replaced here by one that answers from nothing.
//
// What the computer sends must always cut into whole frames; after a
// handshake each answer must open under the phone's key, carry the
// connection's challenge and echo a seq that went out, rising. After each
// input every timer is let run and the phone hangs up: the session must be
// gone then.
#include "phone/SyncCrypto.h"
#include "phone/SyncSession.h"
#include "platform/secrets/SecretStoreMemory.h"
#include "storage/KeychainKey.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpSocket>

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace tavrik {

// The requests without a database: what each kind answers when there is
// nothing stored, and the events the real one raises.
sync::Response SyncCore::handle(const sync::Request& request, const QString& phoneID)
{
    sync::Response response;
    switch (request.kind) {
    case sync::RequestKind::status:
        response.status = sync::Status{macName, appVersion};
        break;
    case sync::RequestKind::snapshot:
        response.snapshot = sync::Snapshot{{}, {}, clock.now()};
        break;
    case sync::RequestKind::transcript:
        if (!request.meetingID)
            return sync::Response::failure(QString::fromUtf8(syncText::kNoMeeting));
        response.transcript = QList<sync::Line>{};
        break;
    case sync::RequestKind::audio:
        return sync::Response::failure(QString::fromUtf8(syncText::kNoMeeting));
    case sync::RequestKind::setDone:
        if (!request.commitmentID)
            return sync::Response::failure(QString::fromUtf8(syncText::kNoPromise));
        raise({SyncEvent::Kind::changedLoops, {}, {}});
        response.snapshot = sync::Snapshot{{}, {}, clock.now()};
        break;
    case sync::RequestKind::unpair:
        raise({SyncEvent::Kind::unpaired, phoneID, {}});
        break;
    }
    return response;
}

} // namespace tavrik

namespace {

using namespace tavrik;

const QString kMacID = QStringLiteral("4E1C2B7A-0D7F-4C55-9E0A-1B2C3D4E5F60");
const QString kPairedID = QStringLiteral("9B2D7C11-5E3A-4F0B-8C6D-2A1E0F9B8C7D");
const QString kNewID = QStringLiteral("1F0E2D3C-4B5A-4968-8776-5A4B3C2D1E0F");
// Enough for every timer a session sets.
constexpr Clock::Duration kAllTimers{60'000};
// Event loop rounds at rest before the exchange counts as over.
constexpr int kQuietRounds = 3;

void check(bool holds, unsigned line = __builtin_LINE())
{
    if (holds)
        return;
    std::fprintf(stderr, "Failed at line %u\n", line);
    std::abort();
}

SecureBytes fixedKey(std::uint8_t fill)
{
    SecureBytes key(sync::kKeyLength);
    for (std::size_t i = 0; i < key.size(); ++i)
        key.data()[i] = std::uint8_t(fill + i);
    return key;
}

QByteArray bytesOf(const SecureBytes& key)
{
    return QByteArray(reinterpret_cast<const char*>(key.data()), qsizetype(key.size()));
}

struct World {
    ManualClock clock;
    SecretStoreMemory secrets;
    std::shared_ptr<SyncCore> core;
    SyncHost* host = nullptr;
    quint16 port = 0;
    quint64 sessions = 0; // ids are given in order from 1
    QByteArray phoneKey; // the phones' public key (both phones use one)
    SecureBytes pairedKey;
    SecureBytes newKey;
    sync::PairingInvite invite;

    World()
    {
        SyncServer::Config config;
        config.macID = kMacID;
        config.macName = QStringLiteral("Ada's computer");
        config.privateKey = fixedKey(0x11);
        config.secrets = &secrets;
        config.clock = &clock;
        config.appVersion = QStringLiteral("1.4.2");
        config.runner = [](std::function<void()> work) { work(); };
        core = std::make_shared<SyncCore>(config);
        core->setOnEvent([this](const SyncEvent& event) {
            // As the model does: the phone leaves the paired set.
            if (event.kind == SyncEvent::Kind::unpaired)
                core->setPhones({});
        });
        host = new SyncHost(core);
        check(host->listen(QHostAddress::LocalHost, 0));
        port = host->port();
        core->attach(host);

        const SecureBytes phonePrivate = fixedKey(0x42);
        phoneKey = *sync::publicKey(phonePrivate);
        pairedKey = *sync::sessionKey(config.privateKey, phoneKey, kMacID, kPairedID);
        newKey = *sync::sessionKey(config.privateKey, phoneKey, kMacID, kNewID);
        check(KeychainKey(secrets).store(pairedKey, KeychainKey::syncPairAccount(kPairedID)).isOk());
        invite.macID = kMacID;
        invite.macName = config.macName;
        invite.macKey = *sync::publicKey(config.privateKey);
        invite.secret = QByteArray(sync::kInviteSecretLength, '\x5a');
    }
};

World& world()
{
    static World* made = new World; // lives as long as the process
    return *made;
}

// The phone's end of one connection.
class Phone {
public:
    explicit Phone(World& world)
        : m_world(world)
    {
        m_socket.connectToHost(QHostAddress::LocalHost, world.port);
        check(m_socket.waitForConnected(5000));
        m_socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        ++world.sessions;
        settle();
    }

    ~Phone()
    {
        // A reset, not a close: thousands of connections a second leave no
        // TIME_WAIT behind.
        const linger reset{1, 0};
        ::setsockopt(int(m_socket.socketDescriptor()), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        m_socket.abort();
        settle();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        check(m_world.host->session(m_world.sessions) == nullptr);
    }

    void send(const QByteArray& bytes)
    {
        if (m_socket.state() != QAbstractSocket::ConnectedState)
            return;
        m_socket.write(bytes);
        m_socket.flush();
    }

    // Runs the event loop until the exchange rests: nothing unsent or unread
    // on either end, in Qt or in the kernel, for a few rounds (an answer is
    // posted to the next round); every complete frame the computer sent is
    // taken off.
    void settle()
    {
        for (int quiet = 0; quiet < kQuietRounds;) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            const QByteArray bytes = m_socket.isOpen() ? m_socket.readAll() : QByteArray();
            m_buffer += bytes;
            const std::optional<QList<QByteArray>> frames = sync::takeFrames(m_buffer);
            check(frames.has_value());
            m_frames += *frames;
            quiet = bytes.isEmpty() && resting() ? quiet + 1 : 0;
        }
    }
    // The plain answer to the opening: the challenge, unless refused.
    std::optional<QByteArray> challenge()
    {
        if (m_frames.isEmpty())
            return std::nullopt;
        const std::optional<sync::Challenge> answer = sync::decodeChallenge(m_frames.takeFirst());
        check(answer.has_value() && answer->challenge.has_value() != answer->refused.has_value());
        return answer->challenge;
    }

    // Every later frame the computer sends is a sealed answer, under this
    // connection's challenge, to a request that went out, in order.
    void checkAnswers(const SecureBytes& key, const QByteArray& challenge, const QList<std::int64_t>& sent)
    {
        std::optional<std::int64_t> last;
        for (const QByteArray& frame : std::as_const(m_frames)) {
            const std::optional<QByteArray> plain = sync::open(key, frame);
            check(plain.has_value());
            const std::optional<sync::Envelope<sync::Response>> answer = sync::decodeResponseEnvelope(*plain);
            check(answer.has_value() && answer->challenge == challenge);
            check(sent.contains(answer->seq) && (!last || answer->seq > *last));
            last = answer->seq;
        }
    }

    void advanceAllTimers()
    {
        m_world.clock.advance(kAllTimers);
        settle();
    }

private:
    static int queued(const QAbstractSocket* socket, unsigned long request)
    {
        int count = 0;
        if (!socket || socket->socketDescriptor() < 0 || ::ioctl(int(socket->socketDescriptor()), request, &count) != 0)
            return 0;
        return count;
    }

    bool resting() const
    {
        const SyncSession* session = m_world.host->session(m_world.sessions);
        const QTcpSocket* server = session ? session->findChild<QTcpSocket*>() : nullptr;
        return m_socket.bytesToWrite() == 0 && queued(&m_socket, SIOCOUTQNSD) == 0 && queued(&m_socket, SIOCINQ) == 0
            && (!server || (server->bytesToWrite() == 0 && queued(server, SIOCOUTQNSD) == 0 && queued(server, SIOCINQ) == 0));
    }

    World& m_world;
    QTcpSocket m_socket;
    QByteArray m_buffer;
    QList<QByteArray> m_frames;
};

sync::Opening opening(const World& world, bool pairing)
{
    sync::Opening opening;
    opening.phoneName = QStringLiteral("Ada's iPhone");
    if (!pairing) {
        opening.phoneID = kPairedID;
        return opening;
    }
    opening.phoneID = kNewID;
    opening.phoneKey = world.phoneKey;
    opening.proof = sync::pairingProof(world.invite.secret, world.phoneKey, kNewID);
    return opening;
}

// The rest of the input after a handshake: pieces of a kind byte, a length
// byte and up to that many bytes.
void sendPieces(Phone& phone, const SecureBytes& key, const QByteArray& challenge, QByteArrayView rest, QList<std::int64_t>& sent)
{
    std::int64_t seq = 0;
    qsizetype at = 0;
    while (at + 2 <= rest.size()) {
        const std::uint8_t kind = std::uint8_t(rest[at]);
        const qsizetype length = std::min<qsizetype>(std::uint8_t(rest[at + 1]), rest.size() - at - 2);
        const QByteArray piece = rest.sliced(at + 2, length).toByteArray();
        at += 2 + length;
        switch (kind % 4) {
        case 0: {
            // A request body in an envelope the session accepts, or, with
            // bit 2, one that repeats the last seq.
            if (!(kind & 4))
                ++seq;
            const QByteArray plain = "{\"challenge\":\"" + sync::base64Text(challenge).toLatin1() + "\",\"seq\":" + QByteArray::number(seq)
                + ",\"body\":" + piece + "}";
            phone.send(sync::frame(*sync::seal(key, plain)));
            sent.append(seq);
            break;
        }
        case 1:
            phone.send(sync::frame(*sync::seal(key, piece)));
            break;
        case 2:
            phone.send(sync::frame(piece));
            break;
        case 3:
            phone.send(piece);
            break;
        }
        // Bit 3: the phone waits for what is on the way before the next piece.
        if (kind & 8)
            phone.settle();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication application(*argc, *argv);
    world();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    World& w = world();
    // Each input starts from the same state: one phone paired, one invite open.
    w.core->setPhones({kPairedID});
    w.invite.expires = w.clock.now().addSecs(600);
    w.core->setInvite(w.invite);
    w.secrets.remove(KeychainKey::syncPairAccount(kNewID));

    const QByteArrayView rest(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    Phone phone(w);
    const int start = data[0] % 3;
    if (start == 0) {
        phone.send(rest.toByteArray());
        phone.settle();
    } else {
        const bool pairing = start == 2;
        phone.send(sync::frame(sync::encode(opening(w, pairing))));
        phone.settle();
        const std::optional<QByteArray> challenge = phone.challenge();
        check(challenge.has_value());
        const SecureBytes& key = pairing ? w.newKey : w.pairedKey;
        QList<std::int64_t> sent;
        sendPieces(phone, key, *challenge, rest, sent);
        phone.settle();
        phone.checkAnswers(key, *challenge, sent);
    }
    phone.advanceAllTimers();
    return 0;
}
