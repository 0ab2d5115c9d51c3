// What crosses the network between this computer and a phone: frames, the
// strict JSON records, the pairing link and the key and box crypto, checked
// last against an independent phone (phone_peer.py) so both ends agree on
// the bytes.
#include "phone/SyncCrypto.h"
#include "phone/SyncWire.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTimeZone>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace tavrik::sync {
namespace {

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

SecureBytes secure(const QByteArray& bytes)
{
    return SecureBytes::fromByteArray(bytes);
}

QByteArray plain(const SecureBytes& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

Request ofKind(RequestKind kind)
{
    Request request;
    request.kind = kind;
    return request;
}

QDateTime utc(int year, int month, int day, int hour, int minute, int second)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC);
}

// --- Frames -------------------------------------------------------------------

TEST(SyncFrames, FramingWritesABigEndianLengthBeforeThePayload)
{
    EXPECT_EQ(frame({}), hex("00000000"));
    const QByteArray payload(300, 'x');
    EXPECT_EQ(frame(payload), hex("0000012c") + payload);
}

TEST(SyncFrames, TakingFramesCutsCompleteOnesAndKeepsTheRest)
{
    const QByteArray third = frame(QByteArray(40, 'c'));
    const QByteArray atLimit(qsizetype(kMaxFrameLength), 'L');
    const struct {
        const char* name;
        QByteArray buffer;
        std::optional<QList<QByteArray>> payloads;
        QByteArray rest;
    } cases[] = {
        {"three bytes are not a header yet", hex("000001"), QList<QByteArray>{}, hex("000001")},
        {"two frames and the start of a third", frame("one") + frame("second") + third.left(10), QList<QByteArray>{"one", "second"},
         third.left(10)},
        {"a partial frame keeps its header", hex("00000005") + "abc", QList<QByteArray>{}, hex("00000005") + "abc"},
        {"an empty frame", hex("00000000"), QList<QByteArray>{QByteArray()}, {}},
        {"a frame of exactly the limit", frame(atLimit), QList<QByteArray>{atLimit}, {}},
        {"a header one above the limit fails at once", hex("01800001"), std::nullopt, {}},
        {"a whole frame before an over-long header is dropped too", frame("whole") + hex("ffffffff"), std::nullopt, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray buffer = c.buffer;
        const std::optional<QList<QByteArray>> payloads = takeFrames(buffer);
        ASSERT_EQ(payloads.has_value(), c.payloads.has_value());
        if (c.payloads) {
            EXPECT_EQ(*payloads, *c.payloads);
            EXPECT_EQ(buffer, c.rest);
        }
    }
}

TEST(SyncFrames, PayloadsDoNotShareTheBuffer)
{
    QByteArray buffer = frame("abc") + "ta";
    const QList<QByteArray> payloads = takeFrames(buffer).value();
    buffer[0] = 'X';
    EXPECT_EQ(payloads.front(), "abc");
    EXPECT_EQ(buffer, "Xa");
}

// --- Reading and writing records ----------------------------------------------

TEST(SyncRecords, ARequestReadsOnlyFromItsOwnForms)
{
    const std::optional<Request> status = decodeRequest(R"({"kind":"status"})");
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, Request{});
    EXPECT_EQ(decodeRequest(R"({"kind":"status","unknown":{"a":[1]}})"), status);
    EXPECT_EQ(decodeRequest(R"({"kind":"audio","meetingID":null,"offset":null})"), ofKind(RequestKind::audio));
    EXPECT_EQ(decodeRequest(R"({"kind":"setDone","commitmentID":9223372036854775807,"done":false})"),
              (Request{RequestKind::setDone, std::nullopt, INT64_MAX, false, std::nullopt}));
    EXPECT_EQ(decodeRequest(R"({"kind":"audio","meetingID":-9223372036854775808,"offset":0})"),
              (Request{RequestKind::audio, INT64_MIN, std::nullopt, std::nullopt, 0}));

    const char* unreadable[] = {
        R"({"kind":"delete"})",
        R"({"kind":"Status"})",
        R"({"kind":" status"})",
        R"({"kind":null})",
        R"({})",
        R"({"kind":"audio","meetingID":1e3})",
        R"({"kind":"audio","meetingID":1.0})",
        R"({"kind":"audio","meetingID":9223372036854775808})",
        R"({"kind":"audio","meetingID":"3"})",
        R"({"kind":"setDone","done":1})",
        R"(["status"])",
        R"({"kind":"status"} trailing)",
        "not json",
    };
    for (const char* text : unreadable)
        EXPECT_FALSE(decodeRequest(text)) << text;
    for (RequestKind kind : {RequestKind::status, RequestKind::snapshot, RequestKind::transcript, RequestKind::audio, RequestKind::setDone,
                             RequestKind::unpair})
        EXPECT_EQ(decodeRequest(encode(ofKind(kind))), ofKind(kind)) << rawValue(kind).toStdString();
}

TEST(SyncRecords, AnOpeningReadsWithOrWithoutItsPairingKeys)
{
    const Opening back{1, "P-1", "Anna's iPhone", std::nullopt, std::nullopt};
    EXPECT_EQ(decodeOpening(R"({"v":1,"phoneID":"P-1","phoneName":"Anna's iPhone"})"), back);
    EXPECT_EQ(decodeOpening(R"({"v":1,"phoneID":"P-1","phoneName":"Anna's iPhone","phoneKey":null,"proof":null})"), back);
    EXPECT_EQ(decodeOpening(R"({"v":2,"phoneID":"P-1","phoneName":"x","phoneKey":"AAEC","proof":"/w=="})"),
              (Opening{2, "P-1", "x", hex("000102"), hex("ff")}));
    EXPECT_FALSE(decodeOpening(R"({"phoneID":"P-1","phoneName":"x"})"));
    EXPECT_FALSE(decodeOpening(R"({"v":1,"phoneID":"P-1"})"));
    EXPECT_FALSE(decodeOpening(R"({"v":1,"phoneID":"P-1","phoneName":"x","phoneKey":"AAE"})"));
    EXPECT_FALSE(decodeOpening(R"({"v":1,"phoneID":"P-1","phoneName":"x","proof":7})"));
}

TEST(SyncRecords, ByteStringsArePaddedStandardBase64Only)
{
    const struct {
        const char* text;
        std::optional<QByteArray> bytes;
    } cases[] = {
        {"", QByteArray()},     {"AA==", hex("00")},      {"AAA=", hex("0000")},   {"+/+/", hex("fbffbf")},
        {"AA", std::nullopt},   {"AA=", std::nullopt},    {"A===", std::nullopt},  {"AA=A", std::nullopt},
        {"-_-_", std::nullopt}, {"AA\n==", std::nullopt}, {"AA ==", std::nullopt}, {"AAAA====", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bytesFromBase64(QString::fromLatin1(c.text)), c.bytes) << c.text;
}

TEST(SyncRecords, TimesAreWholeSecondsInUtcAndReadOnlyInThatForm)
{
    EXPECT_EQ(timeText(utc(2025, 3, 1, 9, 30, 0)), "2025-03-01T09:30:00Z");
    EXPECT_EQ(timeText(utc(2025, 3, 1, 9, 30, 0).addMSecs(999)), "2025-03-01T09:30:00Z");
    EXPECT_EQ(timeText(utc(1969, 12, 31, 23, 59, 59).addMSecs(500)), "1969-12-31T23:59:59Z");
    EXPECT_EQ(timeText(QDateTime(QDate(2025, 3, 1), QTime(11, 30), QTimeZone(7200))), "2025-03-01T09:30:00Z");

    EXPECT_EQ(timeFromText(u"2025-03-01T09:30:00Z"), utc(2025, 3, 1, 9, 30, 0));
    EXPECT_EQ(timeFromText(u"2024-02-29T23:59:59Z"), utc(2024, 2, 29, 23, 59, 59));
    const char16_t* unreadable[] = {
        u"2025-03-01T09:30:00.000Z", u"2025-03-01T09:30:00+00:00",
        u"2025-03-01T09:30:00",      u"2025-03-01 09:30:00Z",
        u"2025-03-01t09:30:00z",     u"2025-3-01T09:30:00Z",
        u"2025-02-29T09:30:00Z",     u"2025-03-01T24:00:00Z",
        u"2025-03-01T09:60:00Z",     u"2025-03-01T09:30:60Z",
        u"2025-13-01T09:30:00Z",     u"+025-03-01T09:30:00Z",
        u"2025-03-01T0 :30:00Z",     u"",
    };
    for (const char16_t* text : unreadable)
        EXPECT_FALSE(timeFromText(text)) << QString::fromUtf16(text).toStdString();
    EXPECT_FALSE(decodeChallenge(R"({"refused":5})"));
}

Meeting fullMeeting()
{
    Meeting meeting;
    meeting.id = 42;
    meeting.title = QStringLiteral("Weekly \"sync\" / ünïcode");
    meeting.startedAt = utc(2025, 3, 1, 9, 30, 0);
    meeting.endedAt = utc(2025, 3, 1, 10, 0, 0);
    meeting.language = "de";
    meeting.summary = "All agreed.";
    meeting.decisions = {"Ship it", ""};
    meeting.actionItems = {"Write notes"};
    meeting.notes = "mine";
    meeting.template_ = "standup";
    meeting.speakers = {{"S1", "Anna"}, {"you", "Me"}};
    meeting.lines = 120;
    meeting.hasAudio = true;
    meeting.ambient = false;
    return meeting;
}

Commitment fullCommitment()
{
    return {7,   "promise", "Send the deck", QStringLiteral("Anna"), utc(2025, 3, 3, 17, 0, 0), 42, "Weekly", utc(2025, 3, 1, 9, 40, 0),
            true};
}

TEST(SyncRecords, EveryAnswerReadsBackAsWritten)
{
    Meeting bare;
    bare.id = 1;
    bare.startedAt = utc(2025, 1, 1, 0, 0, 0);
    const Commitment bareCommitment{8, "request", "x", {}, {}, 1, "t", utc(2025, 1, 2, 0, 0, 0), false};

    Response status;
    status.status = Status{"Desk", ""};
    Response snapshot;
    snapshot.snapshot = Snapshot{{fullMeeting(), bare}, {fullCommitment(), bareCommitment}, utc(2025, 3, 2, 8, 0, 0)};
    Response transcript;
    transcript.transcript = QList<Line>{{utc(2025, 3, 1, 9, 31, 0), "You", true, "Hello"}, {utc(2025, 3, 1, 9, 32, 5), "Anna", false, ""}};
    Response audio;
    audio.audio = AudioChunk{QByteArray("\x00\xff\x10", 3), 1'000'000, 2'500'000};

    for (const Response& response : {status, snapshot, transcript, audio, Response::failure("Not found."), Response{}}) {
        const QByteArray json = encode(response);
        SCOPED_TRACE(json.toStdString());
        EXPECT_EQ(decodeResponse(json), response);
        EXPECT_FALSE(json.contains("null"));
        const Envelope<Response> envelope{QByteArray(32, '\x7f'), 5, response};
        EXPECT_EQ(decodeResponseEnvelope(encode(envelope)), envelope);
    }
    const Envelope<Request> request{QByteArray(32, '\x01'), 3, Request{RequestKind::transcript, 42, {}, {}, {}}};
    EXPECT_EQ(decodeRequestEnvelope(encode(request)), request);
    EXPECT_FALSE(decodeRequestEnvelope(R"({"challenge":"AA==","seq":1,"body":{"kind":"nope"}})"));
    EXPECT_FALSE(decodeRequestEnvelope(R"({"challenge":"AA==","seq":1})"));
    EXPECT_FALSE(decodeResponseEnvelope(R"({"challenge":"AA==","seq":1.5,"body":{}})"));
}

TEST(SyncRecords, AbsentOptionalsAreLeftOutAndRequiredOnesAreNeeded)
{
    EXPECT_EQ(encode(Response{}), "{}");
    EXPECT_EQ(encode(Response::failure("No.")), R"({"error":"No."})");
    EXPECT_EQ(encode(Challenge{std::nullopt, QStringLiteral("Go away.")}), R"({"refused":"Go away."})");

    Meeting running = fullMeeting();
    running.endedAt.reset();
    running.summary.reset();
    const QJsonObject written = QJsonDocument::fromJson(encode(Response{{}, Snapshot{{running}, {}, {}}, {}, {}, {}}))
                                    .object()["snapshot"]
                                    .toObject()["meetings"][0]
                                    .toObject();
    EXPECT_FALSE(written.contains("endedAt"));
    EXPECT_FALSE(written.contains("summary"));
    EXPECT_EQ(written["template"].toString(), "standup");

    // Each required key of a meeting taken away, or given the wrong type, fails the whole answer.
    const QJsonObject meeting = QJsonDocument::fromJson(encode(Response{{}, Snapshot{{fullMeeting()}, {}, {}}, {}, {}, {}}))
                                    .object()["snapshot"]
                                    .toObject()["meetings"][0]
                                    .toObject();
    const auto answerWith = [](const QJsonObject& changed) {
        return QJsonDocument(
                   QJsonObject{
                       {"snapshot",
                        QJsonObject{{"meetings", QJsonArray{changed}}, {"commitments", QJsonArray{}}, {"at", "2025-03-02T08:00:00Z"}}}})
            .toJson(QJsonDocument::Compact);
    };
    EXPECT_TRUE(decodeResponse(answerWith(meeting)));
    for (const char* key :
         {"id", "title", "startedAt", "language", "decisions", "actionItems", "speakers", "lines", "hasAudio", "ambient"}) {
        QJsonObject lacking = meeting;
        lacking.remove(key);
        EXPECT_FALSE(decodeResponse(answerWith(lacking))) << "without " << key;
    }
    const std::pair<const char*, QJsonValue> wrongTypes[] = {
        {"speakers", QJsonObject{{"S1", 3}}},
        {"speakers", QJsonArray{"Anna"}},
        {"decisions", QJsonArray{1}},
        {"hasAudio", 1},
        {"endedAt", "yesterday"},
        {"notes", false},
    };
    for (const auto& [key, value] : wrongTypes) {
        QJsonObject wrong = meeting;
        wrong[key] = value;
        EXPECT_FALSE(decodeResponse(answerWith(wrong))) << key;
    }
}

// --- The pairing link -----------------------------------------------------------

TEST(SyncLink, TheLinkCarriesTheInvitesJsonInUrlSafeBase64)
{
    bool sawSubstitution = false;
    for (const QString& name : {QStringLiteral("Desk"), QStringLiteral("~~>>?~?"), QStringLiteral("Büro-Rechner ÿÿ"), QStringLiteral("a"),
                                QStringLiteral("ab")}) {
        const PairingInvite invite{
            1, "6F9619FF-8B86-D011-B42D-00C04FC964FF", name, QByteArray(32, '\xfb'), QByteArray(16, '\xfe'), utc(2025, 3, 1, 9, 40, 0)};
        const QUrl link = invite.url();
        SCOPED_TRACE(link.toString().toStdString());
        ASSERT_TRUE(link.toString().startsWith("tavrik://pair?d="));
        const QString d = QUrlQuery(link).queryItemValue("d");
        EXPECT_EQ(link.toString(), "tavrik://pair?d=" + d);
        for (QChar c : d)
            EXPECT_TRUE((c.isLetterOrNumber() && c.unicode() < 128) || c == u'-' || c == u'_') << c.toLatin1();

        QString standard = d;
        standard.replace(u'-', u'+').replace(u'_', u'/');
        while (standard.size() % 4 != 0)
            standard.append(u'=');
        sawSubstitution = sawSubstitution || standard != d;
        EXPECT_EQ(QByteArray::fromBase64(standard.toLatin1()), encode(invite));
        EXPECT_EQ(inviteFromUrl(link), invite);
    }
    EXPECT_TRUE(sawSubstitution) << "no invite exercised the URL-safe alphabet or padding";
}

TEST(SyncLink, OnlyAPairingLinkGivesAnInvite)
{
    const PairingInvite invite{1, "M", "Desk", QByteArray(32, 'k'), QByteArray(16, 's'), utc(2025, 3, 1, 9, 40, 0)};
    const QString d = QUrlQuery(invite.url()).queryItemValue("d");
    for (const QString& link : {"https://pair?d=" + d, "tavrik://join?d=" + d, "tavrik://pair/x?d=" + d, "tavrik://pair?d=" + d + "&e=1",
                                "tavrik://pair?x=" + d, "tavrik://pair?d=" + d + "+", QStringLiteral("tavrik://pair?d=e30")})
        EXPECT_FALSE(inviteFromUrl(QUrl(link))) << link.toStdString();
}

// --- Keys, proofs and boxes ------------------------------------------------------

// X25519 keys of RFC 7748, 6.1: Alice's as the computer's, Bob's as the phone's.
const QByteArray kMacPrivate = hex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a");
const QByteArray kMacPublic = hex("8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");
const QByteArray kPhonePrivate = hex("5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb");
const QByteArray kPhonePublic = hex("de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f");

TEST(SyncCrypto, ThePhonesKeyIsDerivedAlikeOnBothEnds)
{
    EXPECT_EQ(publicKey(secure(kMacPrivate)), kMacPublic);
    const std::optional<SecureBytes> key = sessionKey(secure(kMacPrivate), kPhonePublic, "MAC-ID", "PHONE-ID");
    ASSERT_TRUE(key);
    // Worked out once with an independent X25519 and HKDF-SHA256 over the salt "tavrik-sync-v1".
    EXPECT_EQ(plain(*key), hex("3da432446c656194cf14032b700581049f3941398358dc2c77432f8c81129fc0"));
    EXPECT_EQ(sessionKey(secure(kPhonePrivate), kMacPublic, "MAC-ID", "PHONE-ID"), key);
    EXPECT_EQ(sessionKey(secure(kMacPrivate), kPhonePublic, "MAC-ID", "PHONE-ID"), key);
    EXPECT_NE(sessionKey(secure(kMacPrivate), kPhonePublic, "PHONE-ID", "MAC-ID"), key);
    EXPECT_NE(sessionKey(secure(kMacPrivate), kPhonePublic, "MAC-I", "DPHONE-ID"), key);

    EXPECT_FALSE(sessionKey(secure(kMacPrivate), kPhonePublic.left(31), "M", "P"));
    EXPECT_FALSE(sessionKey(secure(kMacPrivate), kPhonePublic + '\0', "M", "P"));
    EXPECT_FALSE(sessionKey(secure(kMacPrivate), QByteArray(32, '\0'), "M", "P")) << "a small-order key gives no secret";
    EXPECT_FALSE(sessionKey(secure(kMacPrivate.left(31)), kPhonePublic, "M", "P"));
}

TEST(SyncCrypto, TheProofIsHmacSha256CheckedWholly)
{
    // RFC 4231, test case 2, its message split between the phone key and the phone id.
    const QByteArray proof = pairingProof("Jefe", "what do ya want ", "for nothing?");
    EXPECT_EQ(proof, hex("5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"));
    EXPECT_TRUE(proofIsValid("Jefe", "what do ya want ", "for nothing?", proof));

    QByteArray flipped = proof;
    flipped[31] = char(flipped[31] ^ 1);
    EXPECT_FALSE(proofIsValid("Jefe", "what do ya want ", "for nothing?", flipped));
    EXPECT_FALSE(proofIsValid("Jefe", "what do ya want ", "for nothing?", proof.left(16)));
    EXPECT_FALSE(proofIsValid("Jefe", "what do ya want ", "for nothing?", {}));
    EXPECT_FALSE(proofIsValid("Jefe", "what do ya want ", "for nothing!", proof));
}

TEST(SyncCrypto, ABoxOpensOnlyWholeAndUnderItsKey)
{
    const SecureBytes key = randomKey(kKeyLength).value();
    const QByteArray message = encode(Response::failure("Not found."));
    const QByteArray box = seal(key, message).value();
    ASSERT_EQ(box.size(), kNonceLength + message.size() + kTagLength);
    EXPECT_EQ(open(key, box), message);
    EXPECT_NE(seal(key, message), box) << "every box has its own nonce";
    EXPECT_EQ(open(key, seal(key, {}).value()), QByteArray());

    for (qsizetype at : {qsizetype(0), qsizetype(kNonceLength), box.size() - 1}) {
        QByteArray tampered = box;
        tampered[at] = char(tampered[at] ^ 0x01);
        EXPECT_FALSE(open(key, tampered)) << "byte " << at;
    }
    EXPECT_FALSE(open(key, box.left(box.size() - 1)));
    EXPECT_FALSE(open(key, QByteArray(27, '\0')));
    EXPECT_FALSE(open(randomKey(kKeyLength).value(), box));
    EXPECT_FALSE(seal(secure(QByteArray(31, 'k')), message));
}

// --- Against an independent phone -------------------------------------------------

class SyncAgainstPeer : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* python = "/usr/bin/python3";
        if (!QFile::exists(python))
            GTEST_SKIP() << "needs /usr/bin/python3";
        QProcess probe;
        probe.start(python, {"-c", "import cryptography.hazmat.primitives.ciphers.aead"});
        if (!probe.waitForFinished(30'000) || probe.exitCode() != 0)
            GTEST_SKIP() << "needs the python3 cryptography module (python3-cryptography)";
    }

    // One JSON object from a mode of the peer.
    QJsonObject peer(const QStringList& arguments)
    {
        QProcess process;
        process.start("/usr/bin/python3", QStringList{TAVRIK_PHONE_PEER} + arguments);
        if (!process.waitForFinished(30'000) || process.exitCode() != 0) {
            ADD_FAILURE() << process.readAllStandardError().toStdString();
            return {};
        }
        return QJsonDocument::fromJson(process.readAllStandardOutput()).object();
    }
};

TEST_F(SyncAgainstPeer, ThePhoneDerivesOurKeyAndOpensOurBoxes)
{
    const SecureBytes macPrivate = randomKey(kKeyLength).value();
    const SecureBytes phonePrivate = randomKey(kKeyLength).value();
    const QByteArray phonePublic = publicKey(phonePrivate).value();
    const QString macID = "0C9B1E4A-6F7D-4E55-9A31-2B8C0D1E2F30", phoneID = "phone-ü-1";

    const QJsonObject derived = peer({"derive", "--mac-public", base64Text(publicKey(macPrivate).value()), "--phone-private",
                                      base64Text(plain(phonePrivate)), "--mac-id", macID, "--phone-id", phoneID});
    EXPECT_EQ(derived["phonePublic"].toString(), base64Text(phonePublic));
    const SecureBytes ours = sessionKey(macPrivate, phonePublic, macID, phoneID).value();
    ASSERT_EQ(derived["key"].toString(), base64Text(plain(ours)));

    const QByteArray answer = encode(Envelope<Response>{QByteArray(32, 'c'), 1, Response::failure("Nope.")});
    const QJsonObject opened = peer({"open", "--key", base64Text(plain(ours)), "--box", base64Text(seal(ours, answer).value())});
    EXPECT_EQ(bytesFromBase64(opened["plaintext"].toString()), answer);

    const QByteArray request = encode(Envelope<Request>{QByteArray(32, 'c'), 2, ofKind(RequestKind::snapshot)});
    const QJsonObject sealed = peer({"seal", "--key", base64Text(plain(ours)), "--plaintext", base64Text(request)});
    const std::optional<QByteArray> box = bytesFromBase64(sealed["box"].toString());
    ASSERT_TRUE(box);
    EXPECT_EQ(open(ours, *box), request);
    EXPECT_EQ(decodeRequestEnvelope(open(ours, *box).value_or(QByteArray()))->body, ofKind(RequestKind::snapshot));

    const QByteArray secret(16, 's');
    EXPECT_EQ(
        peer({"proof", "--secret", base64Text(secret), "--phone-key", base64Text(phonePublic), "--phone-id", phoneID})["proof"].toString(),
        base64Text(pairingProof(secret, phonePublic, phoneID)));
}

} // namespace
} // namespace tavrik::sync
