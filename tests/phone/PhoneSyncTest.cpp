// The model of paired phones over the real sync server on loopback, a
// scripted keychain, a settings file and a hand-driven clock.

#include "phone/PhoneSync.h"

#include "common/Clock.h"
#include "database/Database.h"
#include "database/DatabaseTestSupport.h"
#include "phone/SyncCrypto.h"
#include "platform/secrets/SecretStoreMemory.h"
#include "storage/KeychainKey.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <thread>

namespace tavrik {
namespace {

using namespace Qt::Literals::StringLiterals;
using Phone = PhoneSync::Phone;

SyncEvent paired(const QString& id, const QString& name)
{
    return {SyncEvent::Kind::paired, id, name};
}

SyncEvent seen(const QString& id)
{
    return {SyncEvent::Kind::seen, id, {}};
}

// What a phone sends to pair with `invite`.
sync::Opening pairingOpening(const sync::PairingInvite& invite, const QString& phoneID)
{
    const std::optional<SecureBytes> phonePrivate = sync::randomKey(sync::kKeyLength);
    const std::optional<QByteArray> phoneKey = phonePrivate ? sync::publicKey(*phonePrivate) : std::nullopt;
    EXPECT_TRUE(phoneKey);
    sync::Opening opening;
    opening.phoneID = phoneID;
    opening.phoneName = u"Ada's iPhone"_s;
    opening.phoneKey = phoneKey.value_or(QByteArray());
    opening.proof = sync::pairingProof(invite.secret, *opening.phoneKey, phoneID);
    return opening;
}

class PhoneSyncTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_store = std::make_unique<QSettings>(m_dir.filePath(u"settings.ini"_s), QSettings::IniFormat);
        m_database = std::make_shared<Database>(m_dir.filePath(u"tavrik.sqlite"_s), testing::randomKey());
    }

    std::unique_ptr<PhoneSync> makeModel(quint16 port = 0)
    {
        PhoneSync::Services services;
        services.store = m_store.get();
        services.syncEnabled = [this] { return m_enabled; };
        services.setSyncEnabled = [this](bool on) { m_enabled = on; };
        services.secrets = &m_secrets;
        services.clock = &m_clock;
        services.computerName = [] { return u"Ada's Laptop"_s; };
        services.appVersion = u"1.0"_s;
        services.listenAddress = QHostAddress::LocalHost;
        services.port = port;
        return std::make_unique<PhoneSync>(std::move(services));
    }

    // A model with the database set, as the application leaves it.
    std::unique_ptr<PhoneSync> startedModel()
    {
        auto model = makeModel();
        model->setDatabase(m_database);
        model->start();
        return model;
    }

    void storePhones(const QByteArray& json) { m_store->setValue(u"pairedPhones"_s, json); }
    QByteArray storedPhones() const { return m_store->value(u"pairedPhones"_s).toByteArray(); }

    QTemporaryDir m_dir;
    std::unique_ptr<QSettings> m_store;
    std::shared_ptr<Database> m_database;
    SecretStoreMemory m_secrets;
    ManualClock m_clock{QDateTime(QDate(2026, 3, 2), QTime(9, 30), Qt::UTC)};
    bool m_enabled = true;
};

TEST_F(PhoneSyncTest, AnInviteCarriesThisComputerAndReplacesTheOpenOne)
{
    m_enabled = false;
    auto model = startedModel();
    QSignalSpy inviteChanges(model.get(), &PhoneSync::inviteChanged);
    model->makeInvite();
    EXPECT_TRUE(m_enabled) << "making an invite turns sync on";
    ASSERT_TRUE(model->invite());
    ASSERT_TRUE(model->listening()) << "an open invite is reason enough to listen";
    const sync::PairingInvite first = *model->invite();
    EXPECT_EQ(first.v, 1);
    EXPECT_EQ(first.macID, m_store->value(u"syncMacID"_s).toString());
    EXPECT_EQ(first.macID, first.macID.toUpper());
    EXPECT_EQ(first.macName, u"Ada's Laptop"_s);
    const std::optional<SecureBytes> macKey = KeychainKey(m_secrets).read(KeychainKey::kSyncMacKeyAccount);
    ASSERT_TRUE(macKey);
    EXPECT_EQ(first.macKey, sync::publicKey(*macKey).value_or(QByteArray()));
    EXPECT_EQ(first.secret.size(), 16);
    EXPECT_EQ(first.expires, m_clock.now().addSecs(600));
    EXPECT_EQ(inviteChanges.count(), 1);

    model->makeInvite();
    ASSERT_TRUE(model->invite());
    const sync::PairingInvite second = *model->invite();
    EXPECT_NE(second.secret, first.secret);
    EXPECT_EQ(second.macID, first.macID) << "the sync id is made once";
    EXPECT_EQ(second.macKey, first.macKey) << "the computer's key is made once";
    // A phone that scanned the earlier code is refused; the new one pairs.
    EXPECT_FALSE(model->server()->acceptNewPhone(pairingOpening(first, u"PHONE-1"_s)));
    EXPECT_TRUE(model->server()->acceptNewPhone(pairingOpening(second, u"PHONE-1"_s)));
}

TEST_F(PhoneSyncTest, AnInviteTurnsSyncOnEvenWhenTheKeyCannotBeReadAndKeepsWhatWasThere)
{
    auto model = startedModel();
    QSignalSpy inviteChanges(model.get(), &PhoneSync::inviteChanged);
    QSignalSpy justPairedChanges(model.get(), &PhoneSync::justPairedChanged);
    QSignalSpy problemChanges(model.get(), &PhoneSync::problemChanged);
    const auto makeInviteWithoutKey = [&] {
        m_enabled = false;
        inviteChanges.clear();
        justPairedChanges.clear();
        m_secrets.failNext(SecretStoreMemory::Operation::read, SecretStatus::unavailable(1));
        model->makeInvite();
        EXPECT_TRUE(m_enabled);
        EXPECT_EQ(inviteChanges.count(), 0);
        EXPECT_EQ(justPairedChanges.count(), 0);
        EXPECT_EQ(model->inviteProblem(), QString::fromUtf8(PhoneSync::kInviteKeyProblem)) << "the sheet says why";
    };

    model->makeInvite();
    const std::optional<sync::PairingInvite> open = model->invite();
    ASSERT_TRUE(open);
    EXPECT_FALSE(model->inviteProblem());
    makeInviteWithoutKey();
    EXPECT_EQ(model->invite(), open);
    model->makeInvite();
    EXPECT_FALSE(model->inviteProblem()) << "a code made clears the reason";

    model->handle(paired(u"PHONE-1"_s, u"Ada's iPhone"_s));
    const std::optional<Phone> justPaired = model->justPaired();
    ASSERT_TRUE(justPaired);
    makeInviteWithoutKey();
    EXPECT_EQ(model->justPaired(), justPaired);
    EXPECT_FALSE(model->invite());
    EXPECT_EQ(problemChanges.count(), 0) << "the problem is told by the next start that needs the key";
}

TEST_F(PhoneSyncTest, TheServerRunsOnlyWithSyncOnAPhoneOrInviteAndTheDatabase)
{
    storePhones(R"([{"id":"PHONE-1","name":"Ada's iPhone","pairedAt":794137800}])");
    auto model = makeModel();
    QSignalSpy listening(model.get(), &PhoneSync::listeningChanged);
    model->start();
    EXPECT_FALSE(model->listening()) << "no database yet";
    model->setDatabase(m_database);
    model->start();
    EXPECT_TRUE(model->listening());
    model->start();
    EXPECT_EQ(listening.count(), 1) << "a running server is kept";

    m_enabled = false;
    model->start();
    EXPECT_FALSE(model->listening());
    EXPECT_EQ(model->phones().size(), 1) << "turning sync off keeps the list";
    m_enabled = true;
    model->start();
    EXPECT_TRUE(model->listening());
    EXPECT_EQ(listening.count(), 3);
}

TEST_F(PhoneSyncTest, CancellingTheInviteStopsTheServerOnlyWhenNoPhoneIsPaired)
{
    for (const bool withPhone : {false, true}) {
        SCOPED_TRACE(withPhone ? "a phone paired" : "no phone");
        m_store->remove(u"pairedPhones"_s);
        if (withPhone)
            storePhones(R"([{"id":"PHONE-1","name":"Ada's iPhone","pairedAt":794137800}])");
        auto model = startedModel();
        model->makeInvite();
        ASSERT_TRUE(model->listening());
        model->cancelInvite();
        EXPECT_FALSE(model->invite());
        EXPECT_EQ(model->listening(), withPhone);
        if (withPhone) {
            EXPECT_FALSE(model->server()->acceptNewPhone(pairingOpening(sync::PairingInvite(), u"PHONE-2"_s)));
        }
    }
}

TEST_F(PhoneSyncTest, RemovingTheLastPhoneForgetsItsKeyAndStopsTheServerWithItsConnections)
{
    storePhones(R"([{"id":"PHONE-1","name":"Ada's iPhone","pairedAt":794137800}])");
    ASSERT_TRUE(KeychainKey(m_secrets).add(testing::randomKey(), KeychainKey::syncPairAccount(u"PHONE-1"_s)).isOk());
    auto model = startedModel();
    ASSERT_TRUE(model->listening());
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, model->server()->port());
    ASSERT_TRUE(socket.waitForConnected(5000));

    const int removesBefore = m_secrets.calls(SecretStoreMemory::Operation::remove);
    model->remove(model->phones().front());
    EXPECT_TRUE(model->phones().isEmpty());
    EXPECT_FALSE(model->listening());
    EXPECT_EQ(m_secrets.calls(SecretStoreMemory::Operation::remove) - removesBefore, 1) << "one removal, no retry";
    EXPECT_FALSE(KeychainKey(m_secrets).read(KeychainKey::syncPairAccount(u"PHONE-1"_s)));
    EXPECT_EQ(storedPhones(), "[]");
    EXPECT_TRUE(socket.state() == QAbstractSocket::UnconnectedState || socket.waitForDisconnected(5000)) << "the open connection is closed";
}

TEST_F(PhoneSyncTest, PairingAgainReplacesTheEntryAtTheEndOfTheList)
{
    storePhones(R"([{"id":"PHONE-1","name":"Old name","pairedAt":700000000,"lastSeen":700000100},)"
                R"({"id":"PHONE-2","name":"Work phone","pairedAt":700000200}])");
    auto model = startedModel();
    model->makeInvite();
    QSignalSpy justPaired(model.get(), &PhoneSync::justPairedChanged);
    model->handle(paired(u"PHONE-1"_s, u"Ada's iPhone"_s));

    const QDateTime now = m_clock.now();
    const QList<Phone> expected{{u"PHONE-2"_s, u"Work phone"_s, QDateTime(QDate(2023, 3, 8), QTime(20, 30), Qt::UTC), std::nullopt},
                                {u"PHONE-1"_s, u"Ada's iPhone"_s, now, now}};
    EXPECT_EQ(model->phones(), expected);
    EXPECT_EQ(model->justPaired(), expected.back());
    EXPECT_EQ(justPaired.count(), 1);
    EXPECT_FALSE(model->invite()) << "the invite is used";
    EXPECT_TRUE(model->listening());
    EXPECT_EQ(makeModel()->phones(), expected) << "written at once";
}

TEST_F(PhoneSyncTest, SeenTouchesOnlyTheFirstEntryAndUnknownPhonesChangeNothing)
{
    storePhones(R"([{"id":"PHONE-1","name":"A","pairedAt":700000000},{"id":"PHONE-2","name":"B","pairedAt":700000000},)"
                R"({"id":"PHONE-1","name":"C","pairedAt":700000000}])");
    auto model = startedModel();
    ASSERT_EQ(model->phones().size(), 3);
    m_clock.advance(std::chrono::minutes(5));
    model->handle(seen(u"PHONE-1"_s));
    EXPECT_EQ(model->phones()[0].lastSeen, m_clock.now());
    EXPECT_FALSE(model->phones()[2].lastSeen);
    EXPECT_EQ(makeModel()->phones(), model->phones()) << "written";

    storePhones("sentinel");
    QSignalSpy phonesChanged(model.get(), &PhoneSync::phonesChanged);
    for (const SyncEvent& event : {seen(u"PHONE-9"_s), SyncEvent{SyncEvent::Kind::unpaired, u"PHONE-9"_s, {}}}) {
        model->handle(event);
        EXPECT_EQ(storedPhones(), "sentinel");
    }
    EXPECT_EQ(phonesChanged.count(), 0);

    // Unpaired from the phone: removed like a removal here, key and all.
    model->handle({SyncEvent::Kind::unpaired, u"PHONE-2"_s, {}});
    EXPECT_EQ(model->phones().size(), 2);
    EXPECT_EQ(phonesChanged.count(), 1);
}

TEST_F(PhoneSyncTest, TheListIsStoredInItsOwnFormAndReadOnceAtStart)
{
    auto model = startedModel();
    model->handle(paired(u"PHONE-1"_s, u"Ada's iPhone"_s));
    // 2026-03-02T09:30:00Z is 794136600 s after 2001-01-01.
    EXPECT_EQ(storedPhones(), R"([{"id":"PHONE-1","name":"Ada's iPhone","pairedAt":794136600.0,"lastSeen":794136600.0}])");

    struct Case {
        const char* name;
        QByteArray stored;
        QList<Phone> phones;
    };
    const QDateTime paired(QDate(2026, 3, 2), QTime(9, 30, 0, 250), Qt::UTC);
    const Case cases[] = {
        {"without lastSeen, other keys ignored",
         R"([{"id":"P","name":"N","pairedAt":794136600.25,"model":"x"}])",
         {{u"P"_s, u"N"_s, paired, std::nullopt}}},
        {"lastSeen null", R"([{"id":"P","name":"N","pairedAt":794136600.25,"lastSeen":null}])", {{u"P"_s, u"N"_s, paired, std::nullopt}}},
        {"one entry without pairedAt spoils all", R"([{"id":"P","name":"N","pairedAt":1},{"id":"Q","name":"M"}])", {}},
        {"a name that is no text", R"([{"id":"P","name":7,"pairedAt":1}])", {}},
        {"not an array", R"({"id":"P"})", {}},
        {"not JSON", "nope", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        storePhones(c.stored);
        EXPECT_EQ(makeModel()->phones(), c.phones);
    }
}

TEST_F(PhoneSyncTest, StartProblemsAreToldAndClearedByTheNextStart)
{
    storePhones(R"([{"id":"PHONE-1","name":"Ada's iPhone","pairedAt":794137800}])");
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost));

    auto busy = makeModel(taken.serverPort());
    busy->setDatabase(m_database);
    busy->start();
    EXPECT_FALSE(busy->listening());
    EXPECT_EQ(busy->problem(), u"Tavrik could not listen on the local network."_s);

    auto model = makeModel();
    model->setDatabase(m_database);
    m_secrets.failNext(SecretStoreMemory::Operation::read, SecretStatus::unavailable(1));
    model->start();
    EXPECT_FALSE(model->listening());
    EXPECT_EQ(model->problem(), u"The pairing key could not be read from the keyring."_s);
    model->start();
    EXPECT_TRUE(model->listening());
    EXPECT_FALSE(model->problem());
}

TEST_F(PhoneSyncTest, ServerEventsReachTheModelOnTheMainThread)
{
    auto model = startedModel();
    model->makeInvite();
    ASSERT_TRUE(model->invite());
    const sync::Opening opening = pairingOpening(*model->invite(), u"PHONE-1"_s);
    // The sessions' thread pairs; the model hears it on its own.
    std::thread session([server = model->server(), opening] { EXPECT_TRUE(server->acceptNewPhone(opening)); });
    session.join();
    QSignalSpy phonesChanged(model.get(), &PhoneSync::phonesChanged);
    QDeadlineTimer deadline(5000);
    while (model->phones().isEmpty() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(model->phones().size(), 1);
    EXPECT_EQ(model->phones().front().name, u"Ada's iPhone"_s);
    EXPECT_FALSE(model->invite());

    QSignalSpy commitments(model.get(), &PhoneSync::commitmentsChanged);
    model->handle({SyncEvent::Kind::changedLoops, {}, {}});
    EXPECT_EQ(commitments.count(), 1);

    // An event still queued when the model goes is dropped.
    model->makeInvite();
    ASSERT_TRUE(model->invite());
    std::thread late([server = model->server(), opening = pairingOpening(*model->invite(), u"PHONE-2"_s)] {
        EXPECT_TRUE(server->acceptNewPhone(opening));
    });
    late.join();
    model.reset();
    QCoreApplication::processEvents();
}

} // namespace
} // namespace tavrik
