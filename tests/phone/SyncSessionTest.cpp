// The sync server on a loopback port against the test phone (phone_peer.py,
// written from the protocol alone): handshakes, refusals, broken traffic,
// the order of answers and what one peer may hold, on the manual clock.
#include "PhonePeer.h"
#include "SyncServerFixture.h"

#include "storage/KeychainKey.h"

#include <QFile>
#include <QJsonArray>
#include <QTcpSocket>
#include <QThread>

#include <algorithm>
#include <deque>
#include <map>

namespace tavrik {
namespace {

using test::PhonePeer;

QJsonObject op(const char* name, QJsonObject options = {})
{
    options.insert(QStringLiteral("op"), QString::fromLatin1(name));
    return options;
}

QJsonObject kind(const char* name)
{
    return {{QStringLiteral("kind"), QString::fromLatin1(name)}};
}

// Request work held until the test lets it run; any thread may hand it in.
class HeldRunner {
public:
    std::function<void(std::function<void()>)> runner()
    {
        return [this](std::function<void()> job) {
            std::lock_guard lock(m_mutex);
            m_jobs.push_back(std::move(job));
        };
    }
    std::size_t size() const
    {
        std::lock_guard lock(m_mutex);
        return m_jobs.size();
    }
    void runAll()
    {
        std::deque<std::function<void()>> jobs;
        {
            std::lock_guard lock(m_mutex);
            jobs.swap(m_jobs);
        }
        for (auto& job : jobs)
            job();
    }

private:
    mutable std::mutex m_mutex;
    std::deque<std::function<void()>> m_jobs;
};

class SyncSession : public test::SyncServerFixture {
protected:
    void SetUp() override
    {
        SyncServerFixture::SetUp();
        if (const std::optional<QString> reason = PhonePeer::unavailable())
            GTEST_SKIP() << reason->toStdString();
    }

    quint16 start()
    {
        EXPECT_TRUE(server().start());
        return server().port();
    }

    sync::PairingInvite openInvite(qint64 secondsLeft = 600)
    {
        sync::PairingInvite invite;
        invite.macID = QString::fromLatin1(kMacID);
        invite.macName = QStringLiteral("Ada's computer");
        invite.macKey = *sync::publicKey(m_macKey);
        invite.secret = *sync::randomBytes(sync::kInviteSecretLength);
        invite.expires = m_clock.now().addSecs(secondsLeft);
        server().setInvite(invite);
        return invite;
    }

    QString stateFile(const QString& phoneID) const { return m_dir.filePath(phoneID + QStringLiteral(".json")); }

    // A phone paired through a fresh invite's link, connected and past its handshake.
    std::unique_ptr<PhonePeer> pairedPeer(quint16 port, const QString& phoneID)
    {
        const sync::PairingInvite invite = openInvite();
        auto peer = std::make_unique<PhonePeer>(port, phoneID, stateFile(phoneID), invite.url().toString());
        const QJsonObject opened = peer->step(op("open"));
        EXPECT_TRUE(opened[QStringLiteral("challenge")].isString()) << QJsonDocument(opened).toJson().toStdString();
        return peer;
    }

    // A phone paired earlier, without a connection: its key in the keyring,
    // its id in the paired set.
    SecureBytes pairEarlier(const QString& phoneID)
    {
        SecureBytes key = testing::randomKey();
        EXPECT_TRUE(KeychainKey(m_memorySecrets).store(key, KeychainKey::syncPairAccount(phoneID)).isOk());
        QSet<QString> phones{phoneID};
        for (const SyncEvent& event : events())
            phones.insert(event.phoneID);
        server().setPhones(phones);
        return key;
    }

    // What a phone keeps between runs, for the test phone to come back with.
    void writeState(const QString& stateName, const QString& phoneID, const SecureBytes& key) const
    {
        QFile state(stateFile(stateName));
        ASSERT_TRUE(state.open(QIODevice::WriteOnly));
        const QByteArray bytes(reinterpret_cast<const char*>(key.data()), qsizetype(key.size()));
        state.write(QJsonDocument(QJsonObject{{QStringLiteral("phoneID"), phoneID},
                                              {QStringLiteral("macID"), QString::fromLatin1(kMacID)},
                                              {QStringLiteral("key"), QString::fromLatin1(bytes.toBase64())}})
                        .toJson());
    }

    // The sessions' timers are armed on the sync thread: wait for them before
    // moving the clock.
    bool waitForTimers(std::size_t count)
    {
        for (int i = 0; i < 500; ++i) {
            if (m_clock.pendingTimerCount() == count)
                return true;
            QThread::msleep(10);
        }
        return false;
    }

    static QJsonObject expectClose(double seconds) { return op("expectClose", {{QStringLiteral("timeout"), seconds}}); }
};

TEST_F(SyncSession, ARefusedOpeningReadsWhyAndTheConnectionEndsOneSecondLater)
{
    const quint16 port = start();
    const QString version = QStringLiteral("This version of Tavrik for iPhone does not match the computer's.");
    const QString invalid = QStringLiteral("The pairing code is not valid any more. Show a new one on the computer.");
    const QString notPaired = QStringLiteral("This iPhone is not paired with this computer any more.");
    const struct {
        const char* name;
        bool pairing;
        qint64 inviteSeconds; // with pairing
        QJsonObject step;
        QString refused;
    } cases[] = {
        {"version 2", false, 0, op("open", {{QStringLiteral("v"), 2}}), version},
        {"not JSON", false, 0, op("send", {{QStringLiteral("frame"), QStringLiteral("aGVsbG8=")}}), version},
        {"never paired", false, 0, op("open"), notPaired},
        {"wrong proof", true, 600, op("open", {{QStringLiteral("proof"), QStringLiteral("wrong")}}), invalid},
        {"invite expiring now", true, 0, op("open"), invalid},
        {"key without proof", true, 600, op("open", {{QStringLiteral("omit"), QJsonArray{QStringLiteral("proof")}}}), invalid},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString link = c.pairing ? openInvite(c.inviteSeconds).url().toString() : QString();
        PhonePeer phone(port, QStringLiteral("PHONE-%1").arg(c.name), stateFile(QString::fromLatin1(c.name)), link);
        QJsonObject answer = phone.step(c.step);
        if (c.step[QStringLiteral("op")] == QStringLiteral("send"))
            answer = phone.step(op("read", {{QStringLiteral("plain"), true}}))[QStringLiteral("message")].toObject();
        EXPECT_EQ(answer[QStringLiteral("refused")].toString(), c.refused);
        EXPECT_TRUE(answer[QStringLiteral("challenge")].isNull() || answer[QStringLiteral("challenge")].isUndefined());

        ASSERT_TRUE(waitForTimers(2)) << "the handshake deadline and the refusal's close";
        EXPECT_FALSE(phone.step(expectClose(0.2))[QStringLiteral("closed")].toBool()) << "not at once";
        m_clock.advance(std::chrono::seconds(1));
        EXPECT_TRUE(phone.step(expectClose(5))[QStringLiteral("closed")].toBool());
        ASSERT_TRUE(waitForTimers(0));
    }
    EXPECT_TRUE(events().empty());
}

TEST_F(SyncSession, AWrongProofLeavesTheInviteForTheRightOneWhichUsesItUp)
{
    const quint16 port = start();
    const QString link = openInvite().url().toString();
    PhonePeer phone(port, QStringLiteral("PHONE-1"), stateFile(QStringLiteral("PHONE-1")), link);
    EXPECT_FALSE(phone.step(op("open", {{QStringLiteral("proof"), QStringLiteral("wrong")}}))[QStringLiteral("refused")].isNull());
    phone.step(op("reconnect"));
    const QJsonObject paired = phone.step(op("open"));
    EXPECT_EQ(QByteArray::fromBase64(paired[QStringLiteral("challenge")].toString().toLatin1()).size(), 32);
    EXPECT_EQ(phone.ask(kind("status"))[QStringLiteral("status")].toObject()[QStringLiteral("macName")].toString(),
              QStringLiteral("Ada's computer"));

    PhonePeer other(port, QStringLiteral("PHONE-2"), stateFile(QStringLiteral("PHONE-2")), link);
    EXPECT_EQ(other.step(op("open"))[QStringLiteral("refused")].toString(),
              QStringLiteral("The pairing code is not valid any more. Show a new one on the computer."))
        << "the invite was used";
    EXPECT_EQ(events(),
              (std::vector<SyncEvent>{{SyncEvent::Kind::paired, QStringLiteral("PHONE-1"), QStringLiteral("Ada's iPhone")},
                                      {SyncEvent::Kind::seen, QStringLiteral("PHONE-1"), {}}}));
}

TEST_F(SyncSession, AKeyringThatRefusesTheKeyRefusesThePairing)
{
    const quint16 port = start();
    m_memorySecrets.failNext(SecretStoreMemory::Operation::replace, SecretStatus::unavailable(7));
    PhonePeer phone(port, QStringLiteral("PHONE-1"), stateFile(QStringLiteral("PHONE-1")), openInvite().url().toString());
    EXPECT_EQ(phone.step(op("open"))[QStringLiteral("refused")].toString(),
              QStringLiteral("The pairing code is not valid any more. Show a new one on the computer."));
    EXPECT_TRUE(events().empty());
}

TEST_F(SyncSession, BrokenSealedTrafficClosesTheConnectionWithoutAnAnswer)
{
    const quint16 port = start();
    const struct {
        const char* name;
        QList<QJsonObject> before; // answered normally
        QJsonObject breaking;
    } cases[] = {
        {"a 27-byte sealed frame", {}, op("send", {{QStringLiteral("sealedLength"), 27}})},
        {"the challenge of an earlier connection",
         {op("reconnect"), op("open", {{QStringLiteral("pair"), false}})},
         op("request", {{QStringLiteral("challenge"), QStringLiteral("previous")}, {QStringLiteral("read"), false}})},
        {"a repeated seq",
         {op("request", {{QStringLiteral("seq"), 0}}), op("request", {{QStringLiteral("seq"), 1}}),
          op("request", {{QStringLiteral("seq"), 5}})},
         op("request", {{QStringLiteral("seq"), 5}, {QStringLiteral("read"), false}})},
        {"a header over 24 MiB", {}, op("header", {{QStringLiteral("length"), 25'165'825}})},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString phoneID = QStringLiteral("PHONE-%1").arg(++n);
        std::unique_ptr<PhonePeer> phone = pairedPeer(port, phoneID);
        for (const QJsonObject& step : c.before) {
            const QJsonObject result = phone->step(step);
            EXPECT_FALSE(result.contains(QStringLiteral("closed"))
                         || (result.contains(QStringLiteral("refused")) && !result[QStringLiteral("refused")].isNull()))
                << QJsonDocument(result).toJson().toStdString();
            if (step[QStringLiteral("op")] == QStringLiteral("request")) {
                EXPECT_EQ(result[QStringLiteral("answer")].toObject()[QStringLiteral("seq")].toInt(), step[QStringLiteral("seq")].toInt());
            }
        }
        phone->step(c.breaking);
        const QJsonObject closed = phone->step(expectClose(5));
        EXPECT_TRUE(closed[QStringLiteral("closed")].toBool());
        EXPECT_EQ(closed[QStringLiteral("frames")].toInt(), 0) << "no answer";
    }
}

TEST_F(SyncSession, BeforeTheHandshakeAFrameOver64KiBClosesTheConnection)
{
    const quint16 port = start();
    PhonePeer phone(port, QStringLiteral("PHONE-1"), stateFile(QStringLiteral("PHONE-1")));
    phone.step(op("header", {{QStringLiteral("length"), 65'537}}));
    EXPECT_TRUE(phone.step(expectClose(5))[QStringLiteral("closed")].toBool());
}

TEST_F(SyncSession, APeerThatOpensNoSealedRequestWithinFiveSecondsIsDisconnected)
{
    const quint16 port = start();
    const struct {
        const char* name;
        bool opens; // a paired phone's accepted opening, then nothing
    } cases[] = {{"silent", false}, {"opened only", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<PhonePeer> phone = c.opens ? pairedPeer(port, QStringLiteral("PHONE-%1").arg(c.name))
                                                   : std::make_unique<PhonePeer>(port, QStringLiteral("PHONE-0"),
                                                                                 stateFile(QStringLiteral("PHONE-0")));
        ASSERT_TRUE(waitForTimers(1));
        m_clock.advance(std::chrono::milliseconds(4'900));
        EXPECT_FALSE(phone->step(expectClose(0.2))[QStringLiteral("closed")].toBool());
        m_clock.advance(std::chrono::milliseconds(100));
        EXPECT_TRUE(phone->step(expectClose(5))[QStringLiteral("closed")].toBool());
        ASSERT_TRUE(waitForTimers(0));
    }

    // A phone whose first request was answered has no deadline.
    std::unique_ptr<PhonePeer> paired = pairedPeer(port, QStringLiteral("PHONE-2"));
    EXPECT_TRUE(paired->ask(kind("status")).contains(QStringLiteral("status")));
    m_clock.advance(std::chrono::seconds(60));
    EXPECT_TRUE(paired->ask(kind("status")).contains(QStringLiteral("status")));
}

// The phone id of an opening travels in clear: naming a paired phone proves
// nothing, and only a request sealed under its key marks it seen.
TEST_F(SyncSession, AnOpeningThatNamesAPairedPhoneMarksItSeenOnlyOnceARequestOpens)
{
    const quint16 port = start();
    const QString phoneID = QStringLiteral("PHONE-1");
    std::unique_ptr<PhonePeer> phone = pairedPeer(port, phoneID);
    const std::vector<SyncEvent> paired{{SyncEvent::Kind::paired, phoneID, QStringLiteral("Ada's iPhone")}};
    EXPECT_EQ(events(), paired) << "an accepted opening is not yet seen";
    phone.reset();

    // A stranger with the phone's id and a key of its own.
    const QString strangerState = QStringLiteral("stranger");
    writeState(strangerState, phoneID, testing::randomKey());
    const struct {
        const char* name;
        QJsonObject after; // what follows the accepted opening
    } cases[] = {
        {"a request under another key", op("request", {{QStringLiteral("body"), kind("status")}, {QStringLiteral("read"), false}})},
        {"a frame that is no box", op("send", {{QStringLiteral("sealedLength"), 27}})},
        {"nothing", op("sleep", {{QStringLiteral("seconds"), 0}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PhonePeer stranger(port, phoneID, stateFile(strangerState));
        EXPECT_TRUE(stranger.step(op("open"))[QStringLiteral("challenge")].isString());
        stranger.step(c.after);
        if (c.after[QStringLiteral("op")] == QStringLiteral("sleep")) {
            ASSERT_TRUE(waitForTimers(1));
            m_clock.advance(std::chrono::seconds(5));
        }
        EXPECT_TRUE(stranger.step(expectClose(5))[QStringLiteral("closed")].toBool());
        EXPECT_EQ(events(), paired);
    }

    PhonePeer back(port, phoneID, stateFile(phoneID));
    EXPECT_TRUE(back.step(op("open"))[QStringLiteral("challenge")].isString());
    EXPECT_EQ(events(), paired);
    EXPECT_TRUE(back.ask(kind("status")).contains(QStringLiteral("status")));
    EXPECT_TRUE(back.ask(kind("status")).contains(QStringLiteral("status")));
    std::vector<SyncEvent> seen = paired;
    seen.push_back({SyncEvent::Kind::seen, phoneID, {}});
    EXPECT_EQ(events(), seen) << "seen once, at the first request that opens";
}

TEST_F(SyncSession, TwoRequestsInOneWriteAreAnsweredInOrderEachEchoingItsSeq)
{
    const quint16 port = start();
    std::unique_ptr<PhonePeer> phone = pairedPeer(port, QStringLiteral("PHONE-1"));
    const QJsonObject result =
        phone->step(op("batch",
                       {{QStringLiteral("requests"),
                         QJsonArray{QJsonObject{{QStringLiteral("body"), kind("snapshot")}, {QStringLiteral("seq"), 3}},
                                    QJsonObject{{QStringLiteral("body"), kind("status")}, {QStringLiteral("seq"), 8}}}}}));
    const QJsonArray answers = result[QStringLiteral("answers")].toArray();
    ASSERT_EQ(answers.size(), 2);
    const QJsonObject first = answers[0].toObject()[QStringLiteral("answer")].toObject();
    const QJsonObject second = answers[1].toObject()[QStringLiteral("answer")].toObject();
    EXPECT_EQ(first[QStringLiteral("seq")].toInt(), 3);
    EXPECT_TRUE(first[QStringLiteral("body")].toObject().contains(QStringLiteral("snapshot")));
    EXPECT_EQ(second[QStringLiteral("seq")].toInt(), 8);
    EXPECT_TRUE(second[QStringLiteral("body")].toObject().contains(QStringLiteral("status")));
    EXPECT_TRUE(answers[1].toObject()[QStringLiteral("challengeMatches")].toBool());
}

TEST_F(SyncSession, ARemovedPhoneGetsTheAnswerInFlightThenLosesItsConnection)
{
    HeldRunner held;
    SyncServer::Config withHeldWork = config();
    withHeldWork.runner = held.runner();
    m_server = std::make_unique<SyncServer>(std::move(withHeldWork));
    const quint16 port = start();
    std::unique_ptr<PhonePeer> phone = pairedPeer(port, QStringLiteral("PHONE-1"));

    phone->step(op("request", {{QStringLiteral("body"), kind("status")}, {QStringLiteral("read"), false}}));
    for (int i = 0; i < 500 && held.size() == 0; ++i)
        QThread::msleep(10);
    ASSERT_EQ(held.size(), 1u);
    server().setPhones({});
    held.runAll();
    const QJsonObject answer = phone->step(op("read"));
    EXPECT_TRUE(answer[QStringLiteral("answer")].toObject()[QStringLiteral("body")].toObject().contains(QStringLiteral("status")));
    EXPECT_TRUE(phone->step(expectClose(5))[QStringLiteral("closed")].toBool());

    phone->step(op("reconnect"));
    EXPECT_EQ(phone->step(op("open", {{QStringLiteral("pair"), false}}))[QStringLiteral("refused")].toString(),
              QStringLiteral("This iPhone is not paired with this computer any more."));

    // Removed while idle: closed at once.
    std::unique_ptr<PhonePeer> idle = pairedPeer(port, QStringLiteral("PHONE-2"));
    server().setPhones({QStringLiteral("PHONE-1")});
    EXPECT_TRUE(idle->step(expectClose(5))[QStringLiteral("closed")].toBool());
}

// Strangers' plain connections from chosen loopback addresses (Linux lets a
// socket bind any 127.x address), each address's oldest first.
class Strangers {
public:
    Strangers(quint16 port, ManualClock& clock)
        : m_port(port)
        , m_clock(clock)
    {
    }

    std::unique_ptr<QTcpSocket> connect(const QString& from) const
    {
        auto socket = std::make_unique<QTcpSocket>();
        EXPECT_TRUE(socket->bind(QHostAddress(from)));
        socket->connectToHost(QHostAddress::LocalHost, m_port);
        EXPECT_TRUE(socket->waitForConnected(5'000));
        return socket;
    }

    // The test phone's steps run this thread's events, which may already
    // have seen a close.
    static bool closed(QTcpSocket& socket, int waitMs = 5'000)
    {
        return socket.state() == QAbstractSocket::UnconnectedState || socket.waitForDisconnected(waitMs);
    }

    // A connection the server keeps arms its handshake timer, so it then
    // holds `unproven` of them; one it refuses is closed at once. Nothing
    // when neither happens.
    std::optional<bool> kept(QTcpSocket& socket, std::size_t unproven) const
    {
        for (int i = 0; i < 3'000; ++i) {
            if (m_clock.pendingTimerCount() == unproven)
                return true;
            if (closed(socket, 1))
                return false;
        }
        ADD_FAILURE() << "the server neither kept nor refused a connection";
        return std::nullopt;
    }

    bool settlesAt(std::size_t unproven) const
    {
        for (int i = 0; i < 5'000 && m_clock.pendingTimerCount() != unproven; ++i)
            QThread::msleep(1);
        return m_clock.pendingTimerCount() == unproven;
    }

    // Opens from `from` until the server keeps one (a place left by a peer
    // may take a moment to be seen free).
    void takePlace(const QString& from, std::size_t unproven)
    {
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::unique_ptr<QTcpSocket> socket = connect(from);
            const std::optional<bool> isKept = kept(*socket, unproven);
            if (!isKept)
                return;
            if (*isKept) {
                held[from].push_back(std::move(socket));
                return;
            }
        }
        ADD_FAILURE() << "no place for " << from.toStdString();
    }

    // One round of a host that keeps every place it can: each address tries
    // one connection more than it holds, then closes its oldest and opens a
    // new one at once, and the clock moves on, so that none of its
    // connections grows old. From the phone's address the newest wins;
    // anywhere else the one more is refused.
    void round(std::size_t unproven, const QString& phoneAddress)
    {
        for (auto& [from, sockets] : held) {
            SCOPED_TRACE(from.toStdString());
            std::unique_ptr<QTcpSocket> more = connect(from);
            if (from == phoneAddress) {
                EXPECT_TRUE(closed(*sockets.front())) << "its oldest gave way";
                sockets.pop_front();
                sockets.push_back(std::move(more));
            } else {
                EXPECT_TRUE(closed(*more)) << "an address that holds unproven connections takes no one else's place";
            }
            sockets.front()->abort();
            sockets.pop_front();
            EXPECT_TRUE(settlesAt(unproven - 1)) << "its place is free";
            takePlace(from, unproven);
        }
        m_clock.advance(std::chrono::milliseconds(400));
    }

    // Which of the addresses' oldest connections the server closed.
    std::optional<QString> oldestClosed()
    {
        for (int i = 0; i < 500; ++i) {
            for (auto& [from, sockets] : held) {
                if (closed(*sockets.front(), 1)) {
                    sockets.pop_front();
                    return from;
                }
            }
        }
        return std::nullopt;
    }

    std::map<QString, std::deque<std::unique_ptr<QTcpSocket>>> held;

private:
    const quint16 m_port;
    ManualClock& m_clock;
};

// Anyone on the network can open connections and reopen them at once: one
// address holds at most four that have not proved themselves and gives way
// only to itself, and only once they are past a short grace; a proven phone
// is never pushed out.
TEST_F(SyncSession, OneAddressHoldsAtMostFourUnprovenConnectionsAndMakesRoomOnlyForItself)
{
    const quint16 port = start();
    const QString phoneID = QStringLiteral("PHONE-1");
    writeState(phoneID, phoneID, pairEarlier(phoneID));
    Strangers strangers(port, m_clock);
    const QString from = QStringLiteral("127.0.0.2");

    PhonePeer phone(port, phoneID, stateFile(phoneID));
    EXPECT_TRUE(phone.step(op("open"))[QStringLiteral("challenge")].isString());
    EXPECT_TRUE(phone.ask(kind("status")).contains(QStringLiteral("status")));
    std::deque<std::unique_ptr<QTcpSocket>> silent;
    for (int i = 0; i < SyncServer::kMaxUnprovenPerAddress; ++i) {
        silent.push_back(strangers.connect(from));
        EXPECT_EQ(strangers.kept(*silent.back(), silent.size()), true);
    }
    std::unique_ptr<QTcpSocket> fifth = strangers.connect(from);
    EXPECT_TRUE(Strangers::closed(*fifth)) << "four are young: the fifth waits its turn";

    m_clock.advance(std::chrono::seconds(2));
    std::unique_ptr<QTcpSocket> later = strangers.connect(from);
    EXPECT_TRUE(Strangers::closed(*silent.front())) << "the oldest past its grace made room";
    for (std::size_t i = 1; i < silent.size(); ++i)
        EXPECT_FALSE(Strangers::closed(*silent[i], 50)) << i;
    EXPECT_FALSE(Strangers::closed(*later, 50));
    EXPECT_TRUE(phone.ask(kind("status")).contains(QStringLiteral("status"))) << "a proven phone is never pushed out";
}

// A host on several addresses that closes and reopens each connection
// before it is two seconds old keeps every place taken; the paired phone
// still gets in and syncs, from an address of its own and from the flooded
// address it last proved itself from.
TEST_F(SyncSession, AFloodFromSeveralAddressesCannotKeepThePairedPhoneOut)
{
    const QString phoneID = QStringLiteral("PHONE-1");
    const QStringList flooding{QStringLiteral("127.0.0.2"), QStringLiteral("127.0.0.3"), QStringLiteral("127.0.0.4"),
                               QStringLiteral("127.0.0.5")};
    const auto seenCount = [this] {
        const std::vector<SyncEvent> all = events();
        return std::count_if(all.begin(), all.end(), [](const SyncEvent& event) { return event.kind == SyncEvent::Kind::seen; });
    };
    const struct {
        const char* name;
        QString lastProvedFrom; // before the flood; empty: never
        QString from;
    } cases[] = {
        {"from an address of its own", {}, QStringLiteral("127.0.0.1")},
        {"from the flooded address it last proved itself from", QStringLiteral("127.0.0.3"), QStringLiteral("127.0.0.3")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_server.reset();
        const quint16 port = start();
        writeState(phoneID, phoneID, pairEarlier(phoneID));
        const auto phoneFrom = [&](const QString& from) {
            return std::make_unique<PhonePeer>(port, phoneID, stateFile(phoneID), QString(), QStringLiteral("Ada's iPhone"), from);
        };
        if (!c.lastProvedFrom.isEmpty()) {
            std::unique_ptr<PhonePeer> visit = phoneFrom(c.lastProvedFrom);
            EXPECT_TRUE(visit->step(op("open"))[QStringLiteral("challenge")].isString());
            EXPECT_TRUE(visit->ask(kind("status")).contains(QStringLiteral("status")));
        }

        Strangers flood(port, m_clock);
        std::size_t unproven = 0;
        for (const QString& from : flooding) {
            for (int i = 0; i < SyncServer::kMaxUnprovenPerAddress; ++i)
                flood.takePlace(from, ++unproven);
            std::unique_ptr<QTcpSocket> more = flood.connect(from);
            if (from == c.lastProvedFrom) {
                EXPECT_TRUE(Strangers::closed(*flood.held[from].front())) << "from the phone's address the newest wins";
                flood.held[from].pop_front();
                flood.held[from].push_back(std::move(more));
            } else {
                EXPECT_EQ(flood.kept(*more, unproven + 1), false) << "a single address holds at most four: " << from.toStdString();
            }
        }
        ASSERT_EQ(unproven, std::size_t(SyncServer::kMaxConnections)) << "every place is taken";
        ASSERT_FALSE(HasFailure()) << "the flood is not as planned";
        for (int i = 0; i < 5; ++i)
            flood.round(unproven, c.lastProvedFrom);

        const auto seenBefore = seenCount();
        std::unique_ptr<PhonePeer> phone = phoneFrom(c.from);
        EXPECT_TRUE(phone->step(op("open"))[QStringLiteral("challenge")].isString()) << "the phone is let in";
        if (c.from == c.lastProvedFrom) {
            EXPECT_TRUE(Strangers::closed(*flood.held[c.from].front())) << "that address's oldest gave way";
            flood.held[c.from].pop_front();
        } else {
            EXPECT_TRUE(flood.oldestClosed()) << "an address holding the most gave way";
        }
        flood.round(unproven, c.lastProvedFrom);
        EXPECT_TRUE(phone->ask(kind("snapshot")).contains(QStringLiteral("snapshot"))) << "the phone syncs";
        EXPECT_EQ(seenCount(), seenBefore + 1) << "the phone card reads \"Last connected just now\"";
        flood.round(unproven - 1, c.from);
        flood.round(unproven - 1, c.from);
        EXPECT_TRUE(phone->ask(kind("status")).contains(QStringLiteral("status"))) << "a proven phone is never pushed out";
    }
}

// Strangers with an address for every place: a lone young connection keeps
// its grace, yet the paired phone finds the place its address keeps.
TEST_F(SyncSession, ThePhonesAddressKeepsAPlaceAmongStrangersFromSixteenAddresses)
{
    const quint16 port = start();
    const QString phoneID = QStringLiteral("PHONE-1");
    writeState(phoneID, phoneID, pairEarlier(phoneID));
    {
        PhonePeer visit(port, phoneID, stateFile(phoneID));
        EXPECT_TRUE(visit.step(op("open"))[QStringLiteral("challenge")].isString());
        EXPECT_TRUE(visit.ask(kind("status")).contains(QStringLiteral("status")));
    }
    Strangers strangers(port, m_clock);
    for (int i = 0; i < SyncServer::kMaxConnections; ++i)
        strangers.takePlace(QStringLiteral("127.0.0.%1").arg(10 + i), std::size_t(i + 1));
    std::unique_ptr<QTcpSocket> another = strangers.connect(QStringLiteral("127.0.0.30"));
    EXPECT_TRUE(Strangers::closed(*another)) << "no one holds more than one, and all are young";

    PhonePeer phone(port, phoneID, stateFile(phoneID));
    EXPECT_TRUE(phone.step(op("open"))[QStringLiteral("challenge")].isString());
    EXPECT_TRUE(strangers.oldestClosed()) << "a stranger made room";
    EXPECT_TRUE(phone.ask(kind("snapshot")).contains(QStringLiteral("snapshot")));
}

TEST_F(SyncSession, TheServerIsAnnouncedWhileItRunsAndStoppingClosesEveryConnection)
{
    const quint16 port = start();
    EXPECT_EQ(m_announcements->announced(),
              (ServiceAdvertiserFake::Announcement{QString::fromLatin1(kMacID), QStringLiteral("_tavrik-sync._tcp"), port}));
    std::unique_ptr<PhonePeer> phone = pairedPeer(port, QStringLiteral("PHONE-1"));
    PhonePeer waiting(port, QStringLiteral("PHONE-2"), stateFile(QStringLiteral("PHONE-2")));
    ASSERT_TRUE(waitForTimers(2)) << "neither has sent a request yet";

    server().stop();
    EXPECT_TRUE(phone->step(expectClose(5))[QStringLiteral("closed")].toBool());
    EXPECT_TRUE(waiting.step(expectClose(5))[QStringLiteral("closed")].toBool());
    EXPECT_FALSE(m_announcements->announced());
    EXPECT_EQ(m_clock.pendingTimerCount(), 0u);
}

} // namespace
} // namespace tavrik
