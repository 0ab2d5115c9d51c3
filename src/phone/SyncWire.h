#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <optional>

namespace tavrik::sync {

// Everything that crosses the local network between this computer and a
// paired phone, and the pairing link that carries an invite to the phone.
//
// Text rules, shared by every record (both directions, so a test peer can be
// written from them alone):
// - one JSON object, UTF-8, no white space between tokens; keys are found by
//   name, never by position;
// - integers are 64-bit and read only from JSON integers (1e3 or 1.0 fail);
// - a time is exactly YYYY-MM-DDThh:mm:ssZ (UTC, fractions dropped when
//   writing, anything else refused when reading);
// - a byte string is padded standard Base64 (+ and /), anything else refused;
// - an absent optional is left out, never written as null; a reader takes
//   null as absent; unknown keys are ignored;
// - a required key that is missing or null, or a value of the wrong type,
//   fails the whole message (std::nullopt from the reader).

inline constexpr std::int64_t kVersion = 1;
inline constexpr std::uint32_t kMaxFrameLength = 25'165'824; // 24 MiB
inline constexpr int kInviteSecretLength = 16;
inline constexpr int kChallengeLength = 32;
inline constexpr int kKeyLength = 32;
inline constexpr std::int64_t kAudioChunkLength = 1'000'000;

struct PairingInvite {
    std::int64_t v = kVersion;
    QString macID;
    QString macName;
    QByteArray macKey; // X25519 public key, raw, 32 bytes
    QByteArray secret; // 16 random bytes: the key of the phone's proof
    QDateTime expires;

    // tavrik://pair?d=<the invite's JSON in unpadded URL-safe Base64>
    QUrl url() const;
    bool operator==(const PairingInvite&) const = default;
};

// The phone's first, plain message on a connection.
struct Opening {
    std::int64_t v = kVersion;
    QString phoneID;
    QString phoneName;
    std::optional<QByteArray> phoneKey; // only when pairing
    std::optional<QByteArray> proof; // HMAC-SHA256(secret, phoneKey | UTF-8 phoneID)
    bool operator==(const Opening&) const = default;
};

// The computer's plain answer to the opening: exactly one of the two.
struct Challenge {
    std::optional<QByteArray> challenge; // 32 bytes
    std::optional<QString> refused;
    bool operator==(const Challenge&) const = default;
};

enum class RequestKind { status, snapshot, transcript, audio, setDone, unpair };
QString rawValue(RequestKind kind);
std::optional<RequestKind> requestKindFromRaw(QStringView raw); // exact match

struct Request {
    RequestKind kind = RequestKind::status;
    std::optional<std::int64_t> meetingID;
    std::optional<std::int64_t> commitmentID;
    std::optional<bool> done;
    std::optional<std::int64_t> offset;
    bool operator==(const Request&) const = default;
};

struct Status {
    QString macName;
    QString appVersion;
    bool operator==(const Status&) const = default;
};

struct Meeting {
    std::int64_t id = 0;
    QString title;
    QDateTime startedAt;
    std::optional<QDateTime> endedAt;
    QString language;
    std::optional<QString> summary;
    QList<QString> decisions;
    QList<QString> actionItems;
    std::optional<QString> notes;
    std::optional<QString> template_; // key "template"
    QMap<QString, QString> speakers;
    std::int64_t lines = 0;
    bool hasAudio = false;
    bool ambient = false;
    bool operator==(const Meeting&) const = default;
};

struct Commitment {
    std::int64_t id = 0;
    QString kind; // "promise", "request" or "decision"
    QString text;
    std::optional<QString> owner;
    std::optional<QDateTime> dueAt;
    std::int64_t meetingID = 0;
    QString meetingTitle;
    QDateTime madeAt;
    bool isDone = false;
    bool operator==(const Commitment&) const = default;
};

struct Line {
    QDateTime at;
    QString speaker; // display name
    bool isYou = false;
    QString text;
    bool operator==(const Line&) const = default;
};

struct AudioChunk {
    QByteArray data; // at most kAudioChunkLength bytes
    std::int64_t offset = 0;
    std::int64_t total = 0;
    bool operator==(const AudioChunk&) const = default;
};

struct Snapshot {
    QList<Meeting> meetings;
    QList<Commitment> commitments;
    QDateTime at;
    bool operator==(const Snapshot&) const = default;
};

// Each answer fills the one member its request asked for, or `error`; the
// answer to "unpair" fills none and is written {}.
struct Response {
    std::optional<Status> status;
    std::optional<Snapshot> snapshot;
    std::optional<QList<Line>> transcript;
    std::optional<AudioChunk> audio;
    std::optional<QString> error;
    bool operator==(const Response&) const = default;

    static Response failure(QString sentence)
    {
        Response response;
        response.error = std::move(sentence);
        return response;
    }
};

// The plaintext of every sealed message.
template <class Body>
struct Envelope {
    QByteArray challenge; // the connection's 32 challenge bytes
    std::int64_t seq = 0; // rises per request; an answer echoes its request's
    Body body;
    bool operator==(const Envelope&) const = default;
};

// Writers (compact JSON). Writing cannot fail for these records.
QByteArray encode(const PairingInvite& invite);
QByteArray encode(const Opening& opening);
QByteArray encode(const Challenge& challenge);
QByteArray encode(const Request& request);
QByteArray encode(const Response& response);
QByteArray encode(const Envelope<Request>& envelope);
QByteArray encode(const Envelope<Response>& envelope);

// Readers: nothing when the text breaks a rule above.
std::optional<PairingInvite> decodeInvite(QByteArrayView json);
std::optional<Opening> decodeOpening(QByteArrayView json);
std::optional<Challenge> decodeChallenge(QByteArrayView json);
std::optional<Request> decodeRequest(QByteArrayView json);
std::optional<Response> decodeResponse(QByteArrayView json);
std::optional<Envelope<Request>> decodeRequestEnvelope(QByteArrayView json);
std::optional<Envelope<Response>> decodeResponseEnvelope(QByteArrayView json);

// The reverse of PairingInvite::url(): scheme "tavrik", host "pair", one
// query item "d"; nothing otherwise.
std::optional<PairingInvite> inviteFromUrl(const QUrl& url);

// Times and byte strings in their wire form.
QString timeText(const QDateTime& time); // YYYY-MM-DDThh:mm:ssZ
std::optional<QDateTime> timeFromText(QStringView text);
QString base64Text(QByteArrayView bytes);
std::optional<QByteArray> bytesFromBase64(QStringView text); // padded standard alphabet only

// Frames: a 4-byte big-endian length, then the payload.
QByteArray frame(QByteArrayView payload);
// Removes every complete frame from the front of `buffer` (a partial one
// stays, header included) and gives the payloads in order; nothing at all
// when a header announces more than `limit`, even frames already cut in this
// call.
std::optional<QList<QByteArray>> takeFrames(QByteArray& buffer, std::uint32_t limit = kMaxFrameLength);

} // namespace tavrik::sync
