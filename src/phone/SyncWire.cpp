#include "phone/SyncWire.h"

#include "common/Json.h"

#include <QDate>
#include <QTime>
#include <QUrlQuery>

#include <nlohmann/json.hpp>

#include <array>
#include <cstring>
#include <string_view>
#include <stdexcept>

namespace tavrik::sync {

QString rawValue(RequestKind kind)
{
    switch (kind) {
    case RequestKind::status:
        return QStringLiteral("status");
    case RequestKind::snapshot:
        return QStringLiteral("snapshot");
    case RequestKind::transcript:
        return QStringLiteral("transcript");
    case RequestKind::audio:
        return QStringLiteral("audio");
    case RequestKind::setDone:
        return QStringLiteral("setDone");
    case RequestKind::unpair:
        return QStringLiteral("unpair");
    }
    return {};
}

std::optional<RequestKind> requestKindFromRaw(QStringView raw)
{
    for (RequestKind kind : {RequestKind::status, RequestKind::snapshot, RequestKind::transcript, RequestKind::audio, RequestKind::setDone,
                             RequestKind::unpair})
        if (raw == rawValue(kind))
            return kind;
    return std::nullopt;
}

// --- Times and byte strings ---------------------------------------------------

QString timeText(const QDateTime& time)
{
    // A required time that was never set still gives a message that reads.
    const std::int64_t ms = time.isValid() ? time.toMSecsSinceEpoch() : 0;
    // Floor, so that a time before 1970 keeps its own seconds field too.
    const std::int64_t seconds = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
    const QDateTime utc = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
    const QDate date = utc.date();
    const QTime clock = utc.time();
    return QStringLiteral("%1-%2-%3T%4:%5:%6Z")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(clock.hour(), 2, 10, QLatin1Char('0'))
        .arg(clock.minute(), 2, 10, QLatin1Char('0'))
        .arg(clock.second(), 2, 10, QLatin1Char('0'));
}

std::optional<QDateTime> timeFromText(QStringView text)
{
    // YYYY-MM-DDThh:mm:ssZ and nothing else: no offsets, fractions or lower-case t/z.
    static constexpr char kForm[] = "dddd-dd-ddTdd:dd:ddZ";
    if (text.size() != qsizetype(sizeof kForm - 1))
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (kForm[i] == 'd' ? !(c >= u'0' && c <= u'9') : c != QLatin1Char(kForm[i]))
            return std::nullopt;
    }
    const auto number = [&](qsizetype from, qsizetype length) { return text.mid(from, length).toInt(); };
    const QDate date(number(0, 4), number(5, 2), number(8, 2));
    const int hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
    if (!date.isValid() || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    return QDateTime(date, QTime(hour, minute, second), Qt::UTC);
}

QString base64Text(QByteArrayView bytes)
{
    return QString::fromLatin1(bytes.toByteArray().toBase64());
}

namespace {

// The wire's Base64 over its ASCII bytes, so an audio chunk is checked
// without a detour through UTF-16.
std::optional<QByteArray> bytesFromBase64Ascii(QByteArrayView text)
{
    // Qt's decoder tolerates missing padding; the wire form does not.
    if (text.size() % 4 != 0)
        return std::nullopt;
    static constexpr auto kAlphabet = [] {
        std::array<bool, 256> in{};
        for (const char c : std::string_view("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"))
            in[static_cast<unsigned char>(c)] = true;
        return in;
    }();
    // Up to two "=" at the very end, the alphabet everywhere before them.
    qsizetype end = text.size();
    for (int i = 0; i < 2 && end > 0 && text[end - 1] == '='; ++i)
        --end;
    for (qsizetype i = 0; i < end; ++i)
        if (!kAlphabet[static_cast<unsigned char>(text[i])])
            return std::nullopt;
    auto decoded = QByteArray::fromBase64Encoding(text.toByteArray(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return std::move(decoded.decoded);
}

} // namespace

std::optional<QByteArray> bytesFromBase64(QStringView text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0x80)
            return std::nullopt;
    return bytesFromBase64Ascii(text.toLatin1());
}

// --- Frames -------------------------------------------------------------------

QByteArray frame(QByteArrayView payload)
{
    const auto length = std::uint32_t(payload.size());
    QByteArray framed;
    framed.reserve(payload.size() + 4);
    framed.append(char(length >> 24)).append(char(length >> 16)).append(char(length >> 8)).append(char(length));
    framed.append(payload);
    return framed;
}

std::optional<QList<QByteArray>> takeFrames(QByteArray& buffer, std::uint32_t limit)
{
    QList<QByteArray> payloads;
    qsizetype at = 0;
    while (buffer.size() - at >= 4) {
        const auto* header = reinterpret_cast<const unsigned char*>(buffer.constData() + at);
        const std::uint32_t length =
            std::uint32_t(header[0]) << 24 | std::uint32_t(header[1]) << 16 | std::uint32_t(header[2]) << 8 | header[3];
        // Before the completeness test, so an over-long header fails as soon as it is in.
        if (length > limit)
            return std::nullopt;
        if (buffer.size() - at - 4 < qsizetype(length))
            break;
        // An independent copy: a payload never keeps the receive buffer alive.
        payloads.append(QByteArray(buffer.constData() + at + 4, qsizetype(length)));
        at += 4 + qsizetype(length);
    }
    if (at > 0)
        buffer = QByteArray(buffer.constData() + at, buffer.size() - at);
    return payloads;
}

namespace {

using Ordered = nlohmann::ordered_json;
using Value = nlohmann::json;

// Any rule broken while reading; caught at the top of each reader, which then
// gives nothing for the whole message.
struct Unreadable : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// --- Writing ------------------------------------------------------------------

std::string text(const QString& value)
{
    return value.toStdString();
}

std::string bytes(const QByteArray& value)
{
    return value.toBase64().toStdString();
}

std::string time(const QDateTime& value)
{
    return timeText(value).toStdString();
}

Ordered texts(const QList<QString>& values)
{
    Ordered array = Ordered::array();
    for (const QString& value : values)
        array.push_back(text(value));
    return array;
}

Ordered toJson(const PairingInvite& invite)
{
    return {{"v", invite.v},
            {"macID", text(invite.macID)},
            {"macName", text(invite.macName)},
            {"macKey", bytes(invite.macKey)},
            {"secret", bytes(invite.secret)},
            {"expires", time(invite.expires)}};
}

Ordered toJson(const Opening& opening)
{
    Ordered object = {{"v", opening.v}, {"phoneID", text(opening.phoneID)}, {"phoneName", text(opening.phoneName)}};
    if (opening.phoneKey)
        object["phoneKey"] = bytes(*opening.phoneKey);
    if (opening.proof)
        object["proof"] = bytes(*opening.proof);
    return object;
}

Ordered toJson(const Challenge& challenge)
{
    Ordered object = Ordered::object();
    if (challenge.challenge)
        object["challenge"] = bytes(*challenge.challenge);
    if (challenge.refused)
        object["refused"] = text(*challenge.refused);
    return object;
}

Ordered toJson(const Request& request)
{
    Ordered object = {{"kind", text(rawValue(request.kind))}};
    if (request.meetingID)
        object["meetingID"] = *request.meetingID;
    if (request.commitmentID)
        object["commitmentID"] = *request.commitmentID;
    if (request.done)
        object["done"] = *request.done;
    if (request.offset)
        object["offset"] = *request.offset;
    return object;
}

Ordered toJson(const Meeting& meeting)
{
    Ordered object = {{"id", meeting.id}, {"title", text(meeting.title)}, {"startedAt", time(meeting.startedAt)}};
    if (meeting.endedAt)
        object["endedAt"] = time(*meeting.endedAt);
    object["language"] = text(meeting.language);
    if (meeting.summary)
        object["summary"] = text(*meeting.summary);
    object["decisions"] = texts(meeting.decisions);
    object["actionItems"] = texts(meeting.actionItems);
    if (meeting.notes)
        object["notes"] = text(*meeting.notes);
    if (meeting.template_)
        object["template"] = text(*meeting.template_);
    Ordered speakers = Ordered::object();
    for (auto it = meeting.speakers.cbegin(); it != meeting.speakers.cend(); ++it)
        speakers[text(it.key())] = text(it.value());
    object["speakers"] = std::move(speakers);
    object["lines"] = meeting.lines;
    object["hasAudio"] = meeting.hasAudio;
    object["ambient"] = meeting.ambient;
    return object;
}

Ordered toJson(const Commitment& commitment)
{
    Ordered object = {{"id", commitment.id}, {"kind", text(commitment.kind)}, {"text", text(commitment.text)}};
    if (commitment.owner)
        object["owner"] = text(*commitment.owner);
    if (commitment.dueAt)
        object["dueAt"] = time(*commitment.dueAt);
    object["meetingID"] = commitment.meetingID;
    object["meetingTitle"] = text(commitment.meetingTitle);
    object["madeAt"] = time(commitment.madeAt);
    object["isDone"] = commitment.isDone;
    return object;
}

Ordered toJson(const Line& line)
{
    return {{"at", time(line.at)}, {"speaker", text(line.speaker)}, {"isYou", line.isYou}, {"text", text(line.text)}};
}

Ordered toJson(const Snapshot& snapshot)
{
    Ordered meetings = Ordered::array();
    for (const Meeting& meeting : snapshot.meetings)
        meetings.push_back(toJson(meeting));
    Ordered commitments = Ordered::array();
    for (const Commitment& commitment : snapshot.commitments)
        commitments.push_back(toJson(commitment));
    return {{"meetings", std::move(meetings)}, {"commitments", std::move(commitments)}, {"at", time(snapshot.at)}};
}

Ordered toJson(const Response& response)
{
    Ordered object = Ordered::object();
    if (response.status)
        object["status"] = {{"macName", text(response.status->macName)}, {"appVersion", text(response.status->appVersion)}};
    if (response.snapshot)
        object["snapshot"] = toJson(*response.snapshot);
    if (response.transcript) {
        Ordered lines = Ordered::array();
        for (const Line& line : *response.transcript)
            lines.push_back(toJson(line));
        object["transcript"] = std::move(lines);
    }
    if (response.audio)
        object["audio"] = {{"data", bytes(response.audio->data)}, {"offset", response.audio->offset}, {"total", response.audio->total}};
    if (response.error)
        object["error"] = text(*response.error);
    return object;
}

template <class Body>
Ordered toJson(const Envelope<Body>& envelope)
{
    Ordered object = Ordered::object();
    object["challenge"] = bytes(envelope.challenge);
    object["seq"] = envelope.seq;
    object["body"] = toJson(envelope.body);
    return object;
}

QByteArray write(const Ordered& value)
{
    // QString::toStdString always gives valid UTF-8 and nesting is shallow,
    // so the writer has nothing to refuse here.
    return QByteArray::fromStdString(Json::write(value));
}

// --- Reading ------------------------------------------------------------------

[[noreturn]] void fail(const char* key, const char* what)
{
    throw Unreadable(std::string("\"") + key + "\" " + what);
}

const Value& objectOf(const Value& value, const char* key)
{
    if (!value.is_object())
        fail(key, "is not an object");
    return value;
}

const Value& required(const Value& object, const char* key)
{
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        fail(key, "is missing");
    return *found;
}

// Nothing when the key is missing or null.
const Value* optional(const Value& object, const char* key)
{
    const auto found = object.find(key);
    return found == object.end() || found->is_null() ? nullptr : &*found;
}

QString textOf(const Value& value, const char* key)
{
    if (!value.is_string())
        fail(key, "is not text");
    return QString::fromStdString(value.get_ref<const std::string&>());
}

std::int64_t integerOf(const Value& value, const char* key)
{
    // JSON integers only: 1e3 and 1.0 are floats to the parser and fail here.
    if (value.is_number_integer() && !value.is_number_unsigned())
        return value.get<std::int64_t>();
    if (value.is_number_unsigned() && value.get<std::uint64_t>() <= std::uint64_t(INT64_MAX))
        return std::int64_t(value.get<std::uint64_t>());
    fail(key, "is not a 64-bit integer");
}

bool boolOf(const Value& value, const char* key)
{
    if (!value.is_boolean())
        fail(key, "is not a truth value");
    return value.get<bool>();
}

QDateTime timeOf(const Value& value, const char* key)
{
    const std::optional<QDateTime> time = timeFromText(textOf(value, key));
    if (!time)
        fail(key, "is not a time");
    return *time;
}

QByteArray bytesOf(const Value& value, const char* key)
{
    if (!value.is_string())
        fail(key, "is not text");
    const std::string& text = value.get_ref<const std::string&>();
    std::optional<QByteArray> bytes = bytesFromBase64Ascii(QByteArrayView(text.data(), qsizetype(text.size())));
    if (!bytes)
        fail(key, "is not Base64");
    return std::move(*bytes);
}

QList<QString> textsOf(const Value& value, const char* key)
{
    if (!value.is_array())
        fail(key, "is not a list");
    QList<QString> texts;
    texts.reserve(qsizetype(value.size()));
    for (const Value& entry : value)
        texts.append(textOf(entry, key));
    return texts;
}

template <class Read>
auto requiredOf(const Value& object, const char* key, Read read)
{
    return read(required(object, key), key);
}

template <class Read>
auto optionalOf(const Value& object, const char* key, Read read) -> std::optional<decltype(read(object, key))>
{
    if (const Value* value = optional(object, key))
        return read(*value, key);
    return std::nullopt;
}

PairingInvite readInvite(const Value& value, const char* key)
{
    const Value& object = objectOf(value, key);
    PairingInvite invite;
    invite.v = requiredOf(object, "v", integerOf);
    invite.macID = requiredOf(object, "macID", textOf);
    invite.macName = requiredOf(object, "macName", textOf);
    invite.macKey = requiredOf(object, "macKey", bytesOf);
    invite.secret = requiredOf(object, "secret", bytesOf);
    invite.expires = requiredOf(object, "expires", timeOf);
    return invite;
}

Opening readOpening(const Value& value, const char* key)
{
    const Value& object = objectOf(value, key);
    Opening opening;
    opening.v = requiredOf(object, "v", integerOf);
    opening.phoneID = requiredOf(object, "phoneID", textOf);
    opening.phoneName = requiredOf(object, "phoneName", textOf);
    opening.phoneKey = optionalOf(object, "phoneKey", bytesOf);
    opening.proof = optionalOf(object, "proof", bytesOf);
    return opening;
}

Challenge readChallenge(const Value& value, const char* key)
{
    const Value& object = objectOf(value, key);
    return {optionalOf(object, "challenge", bytesOf), optionalOf(object, "refused", textOf)};
}

Request readRequest(const Value& value, const char* key)
{
    const Value& object = objectOf(value, key);
    const std::optional<RequestKind> kind = requestKindFromRaw(requiredOf(object, "kind", textOf));
    if (!kind)
        fail("kind", "is not a known request");
    Request request;
    request.kind = *kind;
    request.meetingID = optionalOf(object, "meetingID", integerOf);
    request.commitmentID = optionalOf(object, "commitmentID", integerOf);
    request.done = optionalOf(object, "done", boolOf);
    request.offset = optionalOf(object, "offset", integerOf);
    return request;
}

Meeting readMeeting(const Value& value, const char* key)
{
    const Value& object = objectOf(value, key);
    Meeting meeting;
    meeting.id = requiredOf(object, "id", integerOf);
    meeting.title = requiredOf(object, "title", textOf);
    meeting.startedAt = requiredOf(object, "startedAt", timeOf);
    meeting.endedAt = optionalOf(object, "endedAt", timeOf);
    meeting.language = requiredOf(object, "language", textOf);
    meeting.summary = optionalOf(object, "summary", textOf);
    meeting.decisions = requiredOf(object, "decisions", textsOf);
    meeting.actionItems = requiredOf(object, "actionItems", textsOf);
    meeting.notes = optionalOf(object, "notes", textOf);
    meeting.template_ = optionalOf(object, "template", textOf);
    const Value& speakers = objectOf(required(object, "speakers"), "speakers");
    for (const auto& [label, name] : speakers.items())
        meeting.speakers.insert(QString::fromStdString(label), textOf(name, "speakers"));
    meeting.lines = requiredOf(object, "lines", integerOf);
    meeting.hasAudio = requiredOf(object, "hasAudio", boolOf);
    meeting.ambient = requiredOf(object, "ambient", boolOf);
    return meeting;
}

Commitment readCommitment(const Value& value, const char* key)
{
    const Value& object = objectOf(value, key);
    Commitment commitment;
    commitment.id = requiredOf(object, "id", integerOf);
    commitment.kind = requiredOf(object, "kind", textOf);
    commitment.text = requiredOf(object, "text", textOf);
    commitment.owner = optionalOf(object, "owner", textOf);
    commitment.dueAt = optionalOf(object, "dueAt", timeOf);
    commitment.meetingID = requiredOf(object, "meetingID", integerOf);
    commitment.meetingTitle = requiredOf(object, "meetingTitle", textOf);
    commitment.madeAt = requiredOf(object, "madeAt", timeOf);
    commitment.isDone = requiredOf(object, "isDone", boolOf);
    return commitment;
}

Line readLine(const Value& value, const char* key)
{
    const Value& object = objectOf(value, key);
    return {requiredOf(object, "at", timeOf), requiredOf(object, "speaker", textOf), requiredOf(object, "isYou", boolOf),
            requiredOf(object, "text", textOf)};
}

template <class Read>
auto listOf(Read read)
{
    return [read](const Value& value, const char* key) {
        if (!value.is_array())
            fail(key, "is not a list");
        QList<decltype(read(value, key))> list;
        list.reserve(qsizetype(value.size()));
        for (const Value& entry : value)
            list.append(read(entry, key));
        return list;
    };
}

Status readStatus(const Value& value, const char* key)
{
    const Value& object = objectOf(value, key);
    return {requiredOf(object, "macName", textOf), requiredOf(object, "appVersion", textOf)};
}

Snapshot readSnapshot(const Value& value, const char* key)
{
    const Value& object = objectOf(value, key);
    return {requiredOf(object, "meetings", listOf(readMeeting)), requiredOf(object, "commitments", listOf(readCommitment)),
            requiredOf(object, "at", timeOf)};
}

AudioChunk readAudio(const Value& value, const char* key)
{
    const Value& object = objectOf(value, key);
    return {requiredOf(object, "data", bytesOf), requiredOf(object, "offset", integerOf), requiredOf(object, "total", integerOf)};
}

Response readResponse(const Value& value, const char* key)
{
    const Value& object = objectOf(value, key);
    Response response;
    response.status = optionalOf(object, "status", readStatus);
    response.snapshot = optionalOf(object, "snapshot", readSnapshot);
    response.transcript = optionalOf(object, "transcript", listOf(readLine));
    response.audio = optionalOf(object, "audio", readAudio);
    response.error = optionalOf(object, "error", textOf);
    return response;
}

template <class Body, class Read>
Envelope<Body> readEnvelope(const Value& value, const char* key, Read readBody)
{
    const Value& object = objectOf(value, key);
    return {requiredOf(object, "challenge", bytesOf), requiredOf(object, "seq", integerOf), readBody(required(object, "body"), "body")};
}

// `name` only labels the top-level object in a failure's reason.
template <class Read>
auto decode(QByteArrayView json, const char* name, Read read) -> std::optional<decltype(read(Value(), name))>
{
    const std::optional<Value> value = Json::parse(std::string_view(json.data(), std::size_t(json.size())));
    if (!value)
        return std::nullopt;
    try {
        return read(*value, name);
    } catch (const Unreadable&) {
        return std::nullopt;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

} // namespace

QByteArray encode(const PairingInvite& invite)
{
    return write(toJson(invite));
}

QByteArray encode(const Opening& opening)
{
    return write(toJson(opening));
}

QByteArray encode(const Challenge& challenge)
{
    return write(toJson(challenge));
}

QByteArray encode(const Request& request)
{
    return write(toJson(request));
}

QByteArray encode(const Response& response)
{
    return write(toJson(response));
}

QByteArray encode(const Envelope<Request>& envelope)
{
    return write(toJson(envelope));
}

QByteArray encode(const Envelope<Response>& envelope)
{
    return write(toJson(envelope));
}

std::optional<PairingInvite> decodeInvite(QByteArrayView json)
{
    return decode(json, "invite", readInvite);
}

std::optional<Opening> decodeOpening(QByteArrayView json)
{
    return decode(json, "opening", readOpening);
}

std::optional<Challenge> decodeChallenge(QByteArrayView json)
{
    return decode(json, "challenge", readChallenge);
}

std::optional<Request> decodeRequest(QByteArrayView json)
{
    return decode(json, "request", readRequest);
}

std::optional<Response> decodeResponse(QByteArrayView json)
{
    return decode(json, "response", readResponse);
}

std::optional<Envelope<Request>> decodeRequestEnvelope(QByteArrayView json)
{
    return decode(json, "envelope", [](const Value& value, const char* key) { return readEnvelope<Request>(value, key, readRequest); });
}

std::optional<Envelope<Response>> decodeResponseEnvelope(QByteArrayView json)
{
    return decode(json, "envelope", [](const Value& value, const char* key) { return readEnvelope<Response>(value, key, readResponse); });
}

// --- The pairing link -----------------------------------------------------------

QUrl PairingInvite::url() const
{
    QByteArray d = encode(*this).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("d"), QString::fromLatin1(d));
    QUrl link;
    link.setScheme(QStringLiteral("tavrik"));
    link.setHost(QStringLiteral("pair"));
    link.setQuery(query);
    return link;
}

std::optional<PairingInvite> inviteFromUrl(const QUrl& url)
{
    if (!url.isValid() || url.scheme() != u"tavrik" || url.host() != u"pair" || !url.path().isEmpty())
        return std::nullopt;
    const QList<std::pair<QString, QString>> items = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
    if (items.size() != 1 || items.front().first != u"d")
        return std::nullopt;
    QString d = items.front().second;
    for (QChar c : d)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'-' && c != u'_')
            return std::nullopt;
    d.replace(u'-', u'+').replace(u'_', u'/');
    while (d.size() % 4 != 0)
        d.append(u'=');
    const std::optional<QByteArray> json = bytesFromBase64(d);
    if (!json)
        return std::nullopt;
    return decodeInvite(*json);
}

} // namespace tavrik::sync
