// The sync server's decisions and answers, called directly: which peers may
// connect, the sync id, who may pair or come back, and what each request
// answers from a real keyed store.
#include "SyncServerFixture.h"

#include "common/Text.h"
#include "storage/KeychainKey.h"

#include <QSettings>
#include <QUuid>

namespace tavrik {
namespace {

using test::SyncServerFixture;

TEST(SyncServerAddresses, OnlyPrivateLinkLocalLoopbackAndUniqueLocalPeersAreLocal)
{
    const struct {
        const char* address;
        bool local;
    } cases[] = {
        {"10.1.2.3", true},
        {"127.0.0.1", true},
        {"169.254.9.9", true},
        {"172.16.0.1", true},
        {"172.31.255.254", true},
        {"192.168.1.20", true},
        {"::1", true},
        {"fe80::1", true},
        {"fd12::1", true},
        {"fc00::5", true},
        {"::ffff:192.168.1.20", true},
        {"::ffff:127.0.0.1", true},
        {"169.253.0.1", false},
        {"172.32.0.1", false},
        {"172.15.255.255", false},
        {"192.169.0.1", false},
        {"8.8.8.8", false},
        {"2001:db8::1", false},
        {"::ffff:8.8.8.8", false},
        {"::10.0.0.1", false},
        {"fe00::1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        const QHostAddress address(QString::fromLatin1(c.address));
        ASSERT_FALSE(address.isNull());
        EXPECT_EQ(SyncServer::isLocal(address), c.local);
    }
    EXPECT_FALSE(SyncServer::isLocal(QHostAddress()));
}

TEST(SyncServerMacID, IsMadeOnceAsAnUpperCaseUuidAndKept)
{
    QTemporaryDir dir;
    QSettings store(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    const QString made = SyncServer::macID(store);
    EXPECT_FALSE(QUuid(made).isNull());
    EXPECT_EQ(made, made.toUpper());
    EXPECT_EQ(SyncServer::macID(store), made);

    QSettings reopened(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    EXPECT_EQ(reopened.value(QStringLiteral("syncMacID")).toString(), made);
    reopened.setValue(QStringLiteral("syncMacID"), QStringLiteral("kept-as-it-is"));
    EXPECT_EQ(SyncServer::macID(reopened), QStringLiteral("kept-as-it-is"));
}

// A phone as far as pairing goes: its key pair and the proof it makes.
struct TestPhone {
    QString id;
    SecureBytes privateKey = *sync::randomKey(32);
    QByteArray publicKey = *sync::publicKey(privateKey);

    sync::Opening opening(const QByteArray& secret, const QString& name = QStringLiteral("Ada's iPhone")) const
    {
        sync::Opening opening;
        opening.phoneID = id;
        opening.phoneName = name;
        opening.phoneKey = publicKey;
        opening.proof = sync::pairingProof(secret, publicKey, id);
        return opening;
    }
};

class SyncPairing : public SyncServerFixture {
protected:
    sync::PairingInvite invite(qint64 secondsLeft = 600)
    {
        sync::PairingInvite invite;
        invite.macID = QString::fromLatin1(kMacID);
        invite.macName = QStringLiteral("Ada's computer");
        invite.macKey = *sync::publicKey(m_macKey);
        invite.secret = *sync::randomBytes(sync::kInviteSecretLength);
        invite.expires = m_clock.now().addSecs(secondsLeft);
        return invite;
    }

    std::optional<SecureBytes> storedItem(const QString& phoneID)
    {
        return KeychainKey(m_memorySecrets).read(KeychainKey::syncPairAccount(phoneID));
    }
};

TEST_F(SyncPairing, OneInvitePairsOnePhoneOnlyWithItsProofBeforeItExpires)
{
    const sync::PairingInvite open = invite();
    server().setInvite(open);
    const TestPhone phone{QStringLiteral("PHONE-1")};

    sync::Opening withoutProof = phone.opening(open.secret);
    withoutProof.proof.reset();
    EXPECT_FALSE(server().acceptNewPhone(withoutProof));
    const QByteArray wrongSecret(16, 'x');
    EXPECT_FALSE(server().acceptNewPhone(phone.opening(wrongSecret)));

    // Neither used the invite up: the right proof still pairs.
    const QString longName = QString(61, QChar(u'n'));
    const std::optional<SecureBytes> key = server().acceptNewPhone(phone.opening(open.secret, longName));
    ASSERT_TRUE(key);
    // Both ends derive the same key.
    EXPECT_TRUE(*key == *sync::sessionKey(phone.privateKey, open.macKey, open.macID, phone.id));
    ASSERT_TRUE(storedItem(phone.id));
    EXPECT_TRUE(*storedItem(phone.id) == *key);
    EXPECT_EQ(events(), (std::vector<SyncEvent>{{SyncEvent::Kind::paired, phone.id, QString(60, QChar(u'n'))}}));
    EXPECT_TRUE(server().storedKey(phone.id));

    // Used: a second phone with the same invite is turned away.
    const TestPhone second{QStringLiteral("PHONE-2")};
    EXPECT_FALSE(server().acceptNewPhone(second.opening(open.secret)));
    EXPECT_FALSE(server().storedKey(second.id));
}

TEST_F(SyncPairing, AnInviteIsRefusedAtTheInstantItExpires)
{
    const sync::PairingInvite expiring = invite(0);
    server().setInvite(expiring);
    const TestPhone phone{QStringLiteral("PHONE-1")};
    EXPECT_FALSE(server().acceptNewPhone(phone.opening(expiring.secret)));

    server().setInvite(invite(1));
    EXPECT_FALSE(server().acceptNewPhone(phone.opening(expiring.secret))) << "another invite's secret";
    EXPECT_TRUE(events().empty());
}

TEST_F(SyncPairing, TheNameIsCutByUserPerceivedCharacters)
{
    const sync::PairingInvite open = invite();
    server().setInvite(open);
    QString name;
    for (int i = 0; i < 61; ++i)
        name += QStringLiteral("👍🏽");
    ASSERT_TRUE(server().acceptNewPhone(TestPhone{QStringLiteral("P")}.opening(open.secret, name)));
    ASSERT_EQ(events().size(), 1u);
    EXPECT_EQ(graphemeCount(events()[0].phoneName), 60);
    EXPECT_TRUE(name.startsWith(events()[0].phoneName));
}

TEST_F(SyncPairing, AKeyThatCannotBeKeptOrMadeRefusesThePairingAndUsesTheInvite)
{
    const sync::PairingInvite open = invite();
    server().setInvite(open);
    const TestPhone phone{QStringLiteral("PHONE-1")};
    m_memorySecrets.failNext(SecretStoreMemory::Operation::replace, SecretStatus::unavailable(3));
    EXPECT_FALSE(server().acceptNewPhone(phone.opening(open.secret)));
    EXPECT_TRUE(events().empty());
    EXPECT_FALSE(server().acceptNewPhone(phone.opening(open.secret))) << "the invite stays used";
    // Not in the paired set: even a key stored later does not let it back.
    ASSERT_TRUE(KeychainKey(m_memorySecrets).store(testing::randomKey(), KeychainKey::syncPairAccount(phone.id)).isOk());
    EXPECT_FALSE(server().storedKey(phone.id));

    // A phone key that is no X25519 key (31 bytes) cannot be agreed on.
    const sync::PairingInvite next = invite();
    server().setInvite(next);
    sync::Opening shortKey = phone.opening(next.secret);
    shortKey.phoneKey = shortKey.phoneKey->left(31);
    shortKey.proof = sync::pairingProof(next.secret, *shortKey.phoneKey, phone.id);
    EXPECT_FALSE(server().acceptNewPhone(shortKey));
    EXPECT_FALSE(server().storedKey(phone.id));
    EXPECT_TRUE(events().empty());
}

TEST_F(SyncPairing, AReturningPhoneNeedsBothItsPlaceInTheSetAndItsStoredKey)
{
    const SecureBytes key = testing::randomKey();
    ASSERT_TRUE(KeychainKey(m_memorySecrets).store(key, KeychainKey::syncPairAccount(QStringLiteral("KNOWN"))).isOk());
    EXPECT_FALSE(server().storedKey(QStringLiteral("KNOWN"))) << "item, but not in the set";

    server().setPhones({QStringLiteral("KNOWN"), QStringLiteral("NO-ITEM")});
    const std::optional<SecureBytes> stored = server().storedKey(QStringLiteral("KNOWN"));
    ASSERT_TRUE(stored);
    EXPECT_TRUE(*stored == key);
    EXPECT_FALSE(server().storedKey(QStringLiteral("NO-ITEM")));

    m_memorySecrets.failNext(SecretStoreMemory::Operation::read, SecretStatus::unavailable(5));
    EXPECT_FALSE(server().storedKey(QStringLiteral("KNOWN"))) << "a keyring that cannot be read";
}

class SyncRequests : public SyncServerFixture {
protected:
    sync::Response ask(sync::Request request, const QString& phoneID = QStringLiteral("PHONE"))
    {
        return server().handle(request, phoneID);
    }
    static sync::Request request(sync::RequestKind kind)
    {
        sync::Request request;
        request.kind = kind;
        return request;
    }
    static QString couldNotRead() { return QStringLiteral("Tavrik on your computer could not read that."); }
};

TEST_F(SyncRequests, StatusNamesTheComputerAndTheVersion)
{
    const sync::Response response = ask(request(sync::RequestKind::status));
    EXPECT_EQ(response, sync::Response{.status = sync::Status{QStringLiteral("Ada's computer"), QStringLiteral("1.4.2")}});
}

TEST_F(SyncRequests, ASnapshotListsTheNewest500MeetingsAsThePhoneShowsThem)
{
    const QDateTime start = m_clock.now().addDays(-600);
    db().write([&](Connection& writer) {
        for (int i = 0; i < 498; ++i) {
            MeetingRecord meeting;
            meeting.title = QStringLiteral("Meeting %1").arg(i);
            meeting.startedAt = start.addSecs(i * 3600);
            insertRecord(writer, meeting);
        }
    });
    MeetingRecord oldest;
    oldest.title = QStringLiteral("Oldest");
    oldest.startedAt = start.addDays(-1);
    const std::int64_t oldestID = insertMeeting(oldest);

    MeetingRecord detailed;
    detailed.title = QStringLiteral("Around you at the office");
    detailed.startedAt = m_clock.now().addSecs(-3600);
    detailed.endedAt = m_clock.now().addSecs(-600);
    detailed.decisions = QStringLiteral("Ship it \n \t \n\tHire Bo\r");
    detailed.summary = QStringLiteral("We talked.");
    detailed.audioPath = QStringLiteral("/x/9.m4a.enc");
    detailed.speakerNames = QStringLiteral(R"({"others-1":"Bo"})");
    detailed.userNotes = QStringLiteral("bring cake");
    detailed.template_ = QStringLiteral("standup");
    const std::int64_t detailedID = insertMeeting(detailed);
    insertLine(detailedID, detailed.startedAt, QStringLiteral("you"), QStringLiteral("Hello"));
    insertLine(detailedID, detailed.startedAt.addSecs(5), QStringLiteral("others-1"), QStringLiteral("Hi"));
    const std::int64_t laterAroundID = insertMeeting(QStringLiteral("Walk, Around you"), m_clock.now().addSecs(-7200));
    const std::int64_t lowerCaseID = insertMeeting(QStringLiteral("around you later"), m_clock.now().addSecs(-7300));

    const sync::Response response = ask(request(sync::RequestKind::snapshot));
    ASSERT_TRUE(response.snapshot) << response.error.value_or(QString()).toStdString();
    const QList<sync::Meeting>& meetings = response.snapshot->meetings;
    ASSERT_EQ(meetings.size(), 500);
    for (qsizetype i = 1; i < meetings.size(); ++i)
        ASSERT_GE(meetings[i - 1].startedAt, meetings[i].startedAt);
    EXPECT_TRUE(std::none_of(meetings.begin(), meetings.end(), [&](const sync::Meeting& m) { return m.id == oldestID; }));

    sync::Meeting expected;
    expected.id = detailedID;
    expected.title = detailed.title;
    expected.startedAt = detailed.startedAt;
    expected.endedAt = detailed.endedAt;
    expected.language = detailed.language;
    expected.summary = detailed.summary;
    expected.decisions = {QStringLiteral("Ship it"), QStringLiteral("Hire Bo\r")};
    expected.notes = detailed.userNotes;
    expected.template_ = detailed.template_;
    expected.speakers = {{QStringLiteral("others-1"), QStringLiteral("Bo")}};
    expected.lines = 2;
    expected.hasAudio = true;
    expected.ambient = true;
    EXPECT_EQ(meetings[0], expected);
    EXPECT_EQ(meetings[1].id, laterAroundID);
    EXPECT_FALSE(meetings[1].ambient);
    EXPECT_EQ(meetings[2].id, lowerCaseID);
    EXPECT_FALSE(meetings[2].ambient);
    EXPECT_EQ(meetings[2].lines, 0);
    EXPECT_FALSE(meetings[2].hasAudio);
    EXPECT_TRUE(meetings[2].decisions.isEmpty());
    EXPECT_TRUE(meetings[2].actionItems.isEmpty());
    EXPECT_EQ(response.snapshot->at, m_clock.now());
}

TEST_F(SyncRequests, ASnapshotKeepsOpenCommitmentsAndThoseSettledInTheLast30Days)
{
    const QDateTime now = m_clock.now();
    const std::int64_t yearOld = insertCommitment(QStringLiteral("open, a year old"), now.addDays(-365), std::nullopt, false);
    const std::int64_t yesterday = insertCommitment(QStringLiteral("done yesterday"), now.addDays(-40), now.addDays(-1), true);
    insertCommitment(QStringLiteral("done 31 days ago"), now.addDays(-40), now.addDays(-31), true);
    insertCommitment(QStringLiteral("done, no date"), now.addDays(-2), std::nullopt, true);

    const sync::Response response = ask(request(sync::RequestKind::snapshot));
    ASSERT_TRUE(response.snapshot);
    QList<std::int64_t> ids;
    for (const sync::Commitment& commitment : response.snapshot->commitments)
        ids.append(commitment.id);
    EXPECT_EQ(ids, (QList<std::int64_t>{yesterday, yearOld})) << "newest made first";
    EXPECT_TRUE(response.snapshot->commitments[0].isDone);
    EXPECT_EQ(response.snapshot->commitments[0].kind, QStringLiteral("promise"));
}

TEST_F(SyncRequests, ATranscriptShowsSpeakersByTheirNames)
{
    MeetingRecord meeting;
    meeting.title = QStringLiteral("Call");
    meeting.startedAt = m_clock.now();
    meeting.speakerNames = QStringLiteral(R"({"others-2":"Cem"})");
    const std::int64_t id = insertMeeting(meeting);
    insertLine(id, meeting.startedAt.addSecs(9), QStringLiteral("others-2"), QStringLiteral("second"));
    insertLine(id, meeting.startedAt, QStringLiteral("you"), QStringLiteral("first"));

    sync::Request transcript = request(sync::RequestKind::transcript);
    transcript.meetingID = id;
    const sync::Response response = ask(transcript);
    ASSERT_TRUE(response.transcript);
    EXPECT_EQ(*response.transcript,
              (QList<sync::Line>{{meeting.startedAt, QStringLiteral("You"), true, QStringLiteral("first")},
                                 {meeting.startedAt.addSecs(9), QStringLiteral("Cem"), false, QStringLiteral("second")}}));

    transcript.meetingID = id + 100;
    EXPECT_EQ(ask(transcript).transcript, QList<sync::Line>()) << "an unknown meeting has no lines, no error";
    EXPECT_EQ(ask(request(sync::RequestKind::transcript)).error, QStringLiteral("No meeting."));
    EXPECT_EQ(ask(request(sync::RequestKind::audio)).error, QStringLiteral("No meeting."));
}

TEST_F(SyncRequests, AudioComesDecryptedInChunksAndIsForgottenAfterTheLast)
{
    const QByteArray audio = patternBytes(2'500'000);
    const std::int64_t id = insertMeetingWithSealedAudio(audio);
    const QString file = QDir(meetingsFolder()).filePath(QStringLiteral("%1.m4a.enc").arg(id));
    sync::Request chunk = request(sync::RequestKind::audio);
    chunk.meetingID = id;

    chunk.offset = -5;
    sync::Response first = ask(chunk);
    ASSERT_TRUE(first.audio) << first.error.value_or(QString()).toStdString();
    EXPECT_EQ(first.audio->offset, 0);
    EXPECT_EQ(first.audio->total, 2'500'000);
    EXPECT_EQ(first.audio->data, audio.first(1'000'000));

    // Held between chunks: the file is read and decrypted once per download.
    const QByteArray sealed = [&] {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    ASSERT_TRUE(QFile::remove(file));
    chunk.offset = 1'000'000;
    EXPECT_EQ(ask(chunk).audio->data, audio.sliced(1'000'000, 1'000'000));
    chunk.offset = 2'000'000;
    const sync::Response last = ask(chunk);
    ASSERT_TRUE(last.audio);
    EXPECT_EQ(last.audio->data, audio.sliced(2'000'000));
    EXPECT_EQ(last.audio->offset + last.audio->data.size(), last.audio->total);

    chunk.offset = 0;
    EXPECT_EQ(ask(chunk).error, couldNotRead()) << "the last chunk dropped the cache";

    QFile restored(file);
    ASSERT_TRUE(restored.open(QIODevice::WriteOnly));
    restored.write(sealed);
    restored.close();
    chunk.offset = 9'000'000;
    const sync::Response beyond = ask(chunk);
    ASSERT_TRUE(beyond.audio);
    EXPECT_EQ(beyond.audio->offset, 2'500'000);
    EXPECT_TRUE(beyond.audio->data.isEmpty());
}

TEST_F(SyncRequests, AudioIsReadOnlyByItsNameInsideTheMeetingsFolderAndOnlyWithTheKey)
{
    const QByteArray audio = patternBytes(1000);
    const std::int64_t sealedID = insertMeetingWithSealedAudio(audio);
    sync::Request chunk = request(sync::RequestKind::audio);

    // A link in the folder to a file outside it is not followed.
    QTemporaryDir outside;
    const QString target = outside.filePath(QStringLiteral("secret.m4a"));
    QFile secret(target);
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("not for the phone");
    secret.close();
    MeetingRecord linked;
    linked.title = QStringLiteral("Linked");
    linked.startedAt = m_clock.now();
    linked.audioPath = QDir(meetingsFolder()).filePath(QStringLiteral("link.m4a"));
    ASSERT_TRUE(QFile::link(target, *linked.audioPath));
    chunk.meetingID = insertMeeting(linked);
    EXPECT_EQ(ask(chunk).error, couldNotRead());

    // A path that climbs out of the folder names no file in it.
    MeetingRecord climbing = linked;
    climbing.id.reset();
    climbing.audioPath = meetingsFolder() + QStringLiteral("/..");
    chunk.meetingID = insertMeeting(climbing);
    EXPECT_EQ(ask(chunk).error, couldNotRead());

    MeetingRecord silent;
    silent.title = QStringLiteral("No audio");
    silent.startedAt = m_clock.now();
    chunk.meetingID = insertMeeting(silent);
    EXPECT_EQ(ask(chunk).error, couldNotRead());

    m_cipher.reset();
    m_server.reset();
    chunk.meetingID = sealedID;
    EXPECT_EQ(ask(chunk).error, couldNotRead()) << "sealed audio and no segment key";
}

TEST_F(SyncRequests, SetDoneMarksTheCommitmentAndAnswersAFreshSnapshot)
{
    const std::int64_t id = insertCommitment(QStringLiteral("Send the deck"), m_clock.now().addDays(-2), std::nullopt, false);
    sync::Request setDone = request(sync::RequestKind::setDone);
    setDone.commitmentID = id;

    const sync::Response done = ask(setDone);
    ASSERT_TRUE(done.snapshot);
    ASSERT_EQ(done.snapshot->commitments.size(), 1);
    EXPECT_TRUE(done.snapshot->commitments[0].isDone) << "no `done` means done";
    EXPECT_EQ(events(), (std::vector<SyncEvent>{{SyncEvent::Kind::changedLoops, {}, {}}}));
    EXPECT_EQ(db().read([&](Connection& reader) { return reader.queryValue<QDateTime>("SELECT doneAt FROM commitment WHERE id = ?", id); }),
              m_clock.now());

    setDone.done = false;
    const sync::Response reopened = ask(setDone);
    ASSERT_TRUE(reopened.snapshot);
    EXPECT_FALSE(reopened.snapshot->commitments[0].isDone);
    EXPECT_EQ(db().read([&](Connection& reader) {
        return reader.queryValue<std::int64_t>("SELECT doneAt IS NULL FROM commitment WHERE id = ?", id);
    }),
              1);
    EXPECT_EQ(events().size(), 2u);

    setDone.commitmentID = id + 50;
    EXPECT_TRUE(ask(setDone).snapshot) << "an unknown id changes nothing and still answers";
    EXPECT_EQ(ask(request(sync::RequestKind::setDone)).error, QStringLiteral("No promise."));
}

TEST_F(SyncRequests, UnpairAnswersNothingAndTellsTheModel)
{
    EXPECT_EQ(ask(request(sync::RequestKind::unpair), QStringLiteral("PHONE-9")), sync::Response{});
    EXPECT_EQ(events(), (std::vector<SyncEvent>{{SyncEvent::Kind::unpaired, QStringLiteral("PHONE-9"), {}}}));
}

TEST_F(SyncRequests, AFailingReadBecomesTheErrorSentence)
{
    db().write([](Connection& writer) { writer.execute("DROP TABLE commitment"); });
    EXPECT_EQ(ask(request(sync::RequestKind::snapshot)), sync::Response::failure(couldNotRead()));
    sync::Request setDone = request(sync::RequestKind::setDone);
    setDone.commitmentID = 1;
    EXPECT_EQ(ask(setDone), sync::Response::failure(couldNotRead()));
    EXPECT_TRUE(events().empty()) << "nothing changed, nothing to reload";
}

} // namespace
} // namespace tavrik
