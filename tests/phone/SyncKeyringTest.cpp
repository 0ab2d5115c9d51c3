// A phone's whole course against the running server with the desktop's
// keyring: it pairs from the link, comes back with the key kept there, asks
// for everything a phone asks for, and unpairs.
#include "PhonePeer.h"
#include "SyncServerFixture.h"

#include "platform/secrets/SecretStoreLibsecret.h"
#include "storage/KeychainKey.h"

#include <QCryptographicHash>
#include <QJsonArray>

namespace tavrik {
namespace {

using test::PhonePeer;

QJsonObject op(const char* name, QJsonObject options = {})
{
    options.insert(QStringLiteral("op"), QString::fromLatin1(name));
    return options;
}

class SyncKeyring : public test::SyncServerFixture {
protected:
    void SetUp() override
    {
        SyncServerFixture::SetUp();
        if (const std::optional<QString> reason = PhonePeer::unavailable())
            GTEST_SKIP() << reason->toStdString();
    }
    SecretStore* secrets() override { return &m_keyring; }

    std::optional<SecureBytes> keyringItem(const QString& phoneID)
    {
        return KeychainKey(m_keyring).read(KeychainKey::syncPairAccount(phoneID));
    }

    SecretStoreLibsecret m_keyring{std::chrono::seconds(20)};
};

TEST_F(SyncKeyring, APhonePairsComesBackIsServedAndUnpairs)
{
    const QByteArray audio = patternBytes(2'500'000);
    const std::int64_t audioMeeting = insertMeetingWithSealedAudio(audio);
    const std::int64_t call = insertMeeting(QStringLiteral("Planning"), m_clock.now().addSecs(-600));
    insertLine(call, m_clock.now().addSecs(-590), QStringLiteral("you"), QStringLiteral("Let's start"));
    const std::int64_t promise = insertCommitment(QStringLiteral("Send the deck"), m_clock.now().addDays(-1), std::nullopt, false);
    // The model forgets an unpaired phone: its key and its place in the set.
    m_react = [this](const SyncEvent& event) {
        if (event.kind == SyncEvent::Kind::unpaired) {
            KeychainKey(m_keyring).remove(KeychainKey::syncPairAccount(event.phoneID));
            m_server->setPhones({});
        }
    };
    ASSERT_TRUE(server().start());
    const quint16 port = server().port();

    sync::PairingInvite invite;
    invite.macID = QString::fromLatin1(kMacID);
    invite.macName = QStringLiteral("Ada's computer");
    invite.macKey = *sync::publicKey(m_macKey);
    invite.secret = *sync::randomBytes(sync::kInviteSecretLength);
    invite.expires = m_clock.now().addSecs(600);
    server().setInvite(invite);
    const QString state = m_dir.filePath(QStringLiteral("phone.json"));
    const QString phoneID = QStringLiteral("7D1F0C3E-PHONE");

    QString firstChallenge;
    {
        PhonePeer phone(port, phoneID, state, invite.url().toString());
        const QJsonObject opened = phone.step(op("open"));
        firstChallenge = opened[QStringLiteral("challenge")].toString();
        ASSERT_EQ(QByteArray::fromBase64(firstChallenge.toLatin1()).size(), 32) << QJsonDocument(opened).toJson().toStdString();
        ASSERT_TRUE(keyringItem(phoneID)) << "the phone's key is in the keyring";
        const QJsonObject status = phone.step(op("request", {{QStringLiteral("body"), QJsonObject{{QStringLiteral("kind"), QStringLiteral("status")}}}}));
        EXPECT_EQ(status[QStringLiteral("answer")].toObject()[QStringLiteral("seq")].toInt(), 0);
        EXPECT_TRUE(status[QStringLiteral("challengeMatches")].toBool());
        EXPECT_EQ(status[QStringLiteral("answer")].toObject()[QStringLiteral("body")].toObject(),
                  (QJsonObject{{QStringLiteral("status"), QJsonObject{{QStringLiteral("macName"), QStringLiteral("Ada's computer")},
                                                                      {QStringLiteral("appVersion"), QStringLiteral("1.4.2")}}}}));
    }
    EXPECT_EQ(events(), (std::vector<SyncEvent>{{SyncEvent::Kind::paired, phoneID, QStringLiteral("Ada's iPhone")},
                                                {SyncEvent::Kind::seen, phoneID, {}}}));

    PhonePeer phone(port, phoneID, state);
    const QJsonObject back = phone.step(op("open"));
    ASSERT_TRUE(back[QStringLiteral("challenge")].isString()) << QJsonDocument(back).toJson().toStdString();
    EXPECT_NE(back[QStringLiteral("challenge")].toString(), firstChallenge) << "a fresh challenge per connection";

    const QJsonObject snapshot = phone.ask({{QStringLiteral("kind"), QStringLiteral("snapshot")}})[QStringLiteral("snapshot")].toObject();
    const QJsonArray meetings = snapshot[QStringLiteral("meetings")].toArray();
    ASSERT_EQ(meetings.size(), 2);
    EXPECT_EQ(meetings[0].toObject()[QStringLiteral("id")].toInteger(), call);
    EXPECT_EQ(meetings[0].toObject()[QStringLiteral("lines")].toInteger(), 1);
    EXPECT_TRUE(meetings[1].toObject()[QStringLiteral("hasAudio")].toBool());
    EXPECT_EQ(snapshot[QStringLiteral("commitments")].toArray().size(), 1);

    const QJsonArray lines = phone.ask({{QStringLiteral("kind"), QStringLiteral("transcript")}, {QStringLiteral("meetingID"), call}})
                                 [QStringLiteral("transcript")]
                                     .toArray();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].toObject()[QStringLiteral("speaker")].toString(), QStringLiteral("You"));
    EXPECT_TRUE(lines[0].toObject()[QStringLiteral("isYou")].toBool());

    const QJsonObject fetched = phone.step(op("fetchAudio", {{QStringLiteral("meetingID"), audioMeeting}}));
    QList<qint64> offsets;
    for (const QJsonValue& chunk : fetched[QStringLiteral("chunks")].toArray())
        offsets.append(chunk.toObject()[QStringLiteral("offset")].toInteger());
    EXPECT_EQ(offsets, (QList<qint64>{0, 1'000'000, 2'000'000}));
    EXPECT_EQ(fetched[QStringLiteral("sha256")].toString().toLatin1(), QCryptographicHash::hash(audio, QCryptographicHash::Sha256).toHex());

    const QJsonObject setDone{{QStringLiteral("kind"), QStringLiteral("setDone")}, {QStringLiteral("commitmentID"), promise}};
    const QJsonObject done = phone.ask(setDone)[QStringLiteral("snapshot")].toObject();
    EXPECT_TRUE(done[QStringLiteral("commitments")].toArray()[0].toObject()[QStringLiteral("isDone")].toBool());
    QJsonObject reopen = setDone;
    reopen.insert(QStringLiteral("done"), false);
    const QJsonObject reopened = phone.ask(reopen)[QStringLiteral("snapshot")].toObject();
    EXPECT_FALSE(reopened[QStringLiteral("commitments")].toArray()[0].toObject()[QStringLiteral("isDone")].toBool());

    EXPECT_EQ(phone.ask({{QStringLiteral("kind"), QStringLiteral("unpair")}}), QJsonObject());
    EXPECT_TRUE(phone.step(op("expectClose", {{QStringLiteral("timeout"), 5}}))[QStringLiteral("closed")].toBool());
    EXPECT_FALSE(keyringItem(phoneID));
    const std::vector<SyncEvent> all = events();
    EXPECT_EQ(std::count(all.begin(), all.end(), SyncEvent{SyncEvent::Kind::changedLoops, {}, {}}), 2);
    EXPECT_EQ(all.back(), (SyncEvent{SyncEvent::Kind::unpaired, phoneID, {}}));

    phone.step(op("reconnect"));
    EXPECT_EQ(phone.step(op("open"))[QStringLiteral("refused")].toString(),
              QStringLiteral("This iPhone is not paired with this computer any more."));
}

} // namespace
} // namespace tavrik
