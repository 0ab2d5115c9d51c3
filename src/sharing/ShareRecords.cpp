#include "sharing/ShareRecords.h"

#include "common/Json.h"
#include "sharing/ShareError.h"

#include <nlohmann/json.hpp>

namespace tavrik::share {

QString rawValue(Visibility visibility)
{
    switch (visibility) {
    case Visibility::isPrivate:
        return QStringLiteral("private");
    case Visibility::people:
        return QStringLiteral("people");
    case Visibility::link:
        return QStringLiteral("link");
    }
    return {};
}

std::optional<Visibility> visibilityFromRaw(const QString& raw)
{
    for (Visibility v : {Visibility::isPrivate, Visibility::people, Visibility::link})
        if (rawValue(v) == raw)
            return v;
    return std::nullopt;
}

namespace {

using Json = nlohmann::json;

[[noreturn]] void fail(const char* key, const char* what)
{
    throw ShareAnswerError(std::string("\"") + key + "\" " + what);
}

const Json& objectOf(const Json& answer)
{
    if (!answer.is_object())
        throw ShareAnswerError("the answer is not an object");
    return answer;
}

// The value of a required key: present and not null.
const Json& required(const Json& object, const char* key)
{
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        fail(key, "is missing");
    return *found;
}

// Nothing when the key is missing or null.
const Json* optional(const Json& object, const char* key)
{
    const auto found = object.find(key);
    return found == object.end() || found->is_null() ? nullptr : &*found;
}

QString textOf(const Json& value, const char* key)
{
    if (!value.is_string())
        fail(key, "is not text");
    return QString::fromStdString(value.get_ref<const std::string&>());
}

QString requiredText(const Json& object, const char* key)
{
    return textOf(required(object, key), key);
}

std::optional<QString> optionalText(const Json& object, const char* key)
{
    const Json* value = optional(object, key);
    return value ? std::optional(textOf(*value, key)) : std::nullopt;
}

bool requiredBool(const Json& object, const char* key)
{
    const Json& value = required(object, key);
    if (!value.is_boolean())
        fail(key, "is not a truth value");
    return value.get<bool>();
}

std::int64_t requiredInteger(const Json& object, const char* key)
{
    const Json& value = required(object, key);
    // nlohmann keeps every number without a sign unsigned, and counts those
    // as integers too: above the signed range they would wrap to negative.
    if (value.is_number_unsigned()) {
        if (value.get<std::uint64_t>() <= std::uint64_t(INT64_MAX))
            return std::int64_t(value.get<std::uint64_t>());
    } else if (value.is_number_integer()) {
        return value.get<std::int64_t>();
    }
    fail(key, "is not an integer");
}

QList<Invite> invitesOf(const Json& object)
{
    const Json& list = required(object, "invites");
    if (!list.is_array())
        fail("invites", "is not a list");
    QList<Invite> invites;
    invites.reserve(qsizetype(list.size()));
    for (const Json& entry : list) {
        const Json& invite = objectOf(entry);
        invites.append({requiredText(invite, "email"), requiredBool(invite, "viewed")});
    }
    return invites;
}

Json textArray(const QStringList& texts)
{
    Json array = Json::array();
    for (const QString& text : texts)
        array.push_back(text.toStdString());
    return array;
}

} // namespace

nlohmann::json MeetingContent::toJson() const
{
    Json content = Json::object();
    content["startedAt"] = startedAt.toStdString();
    content["durationMinutes"] = durationMinutes;
    if (summary)
        content["summary"] = summary->toStdString();
    content["decisions"] = textArray(decisions);
    content["actionItems"] = textArray(actionItems);
    if (notes)
        content["notes"] = notes->toStdString();
    if (transcript) {
        Json lines = Json::array();
        for (const Line& line : *transcript)
            lines.push_back({{"at", line.at.toStdString()}, {"speaker", line.speaker.toStdString()}, {"text", line.text.toStdString()}});
        content["transcript"] = std::move(lines);
    }
    return content;
}

nlohmann::json readAnswer(QByteArrayView body)
{
    std::string error;
    std::optional<Json> answer = tavrik::Json::parse(std::string_view(body.data(), std::size_t(body.size())), &error);
    if (!answer)
        throw ShareAnswerError("the answer is not JSON: " + error);
    return std::move(*answer);
}

std::optional<QString> errorText(QByteArrayView body)
{
    const std::optional<Json> answer = tavrik::Json::parse(std::string_view(body.data(), std::size_t(body.size())));
    if (!answer || !answer->is_object())
        return std::nullopt;
    const auto error = answer->find("error");
    if (error == answer->end() || !error->is_string())
        return std::nullopt;
    return QString::fromStdString(error->get_ref<const std::string&>());
}

Item readItem(const nlohmann::json& answer)
{
    const Json& object = objectOf(answer);
    Item item;
    item.slug = requiredText(object, "slug");
    item.title = requiredText(object, "title");
    const std::optional<Visibility> visibility = visibilityFromRaw(requiredText(object, "visibility"));
    if (!visibility)
        fail("visibility", "is not a known visibility");
    item.visibility = *visibility;
    item.url = requiredText(object, "url");
    item.views = requiredInteger(object, "views");
    item.invites = invitesOf(object);
    return item;
}

Account readAccount(const nlohmann::json& answer)
{
    return {requiredText(objectOf(answer), "email")};
}

QList<Invite> readInvites(const nlohmann::json& answer)
{
    return invitesOf(objectOf(answer));
}

Created readCreated(const nlohmann::json& answer)
{
    const Json& object = objectOf(answer);
    return {requiredText(object, "slug"), requiredText(object, "url"), optionalText(object, "uploadUrl")};
}

LinkStart readLinkStart(const nlohmann::json& answer)
{
    const Json& object = objectOf(answer);
    return {requiredText(object, "code"), requiredText(object, "pollToken"), requiredText(object, "url")};
}

std::optional<LinkApproved> readLinkResult(const nlohmann::json& answer)
{
    const Json& object = objectOf(answer);
    // Read for its type only: a token decides, whatever "pending" says.
    if (const Json* pending = optional(object, "pending"); pending && !pending->is_boolean())
        fail("pending", "is not a truth value");
    const std::optional<QString> email = optionalText(object, "email");
    const std::optional<QString> token = optionalText(object, "token");
    if (!token)
        return std::nullopt;
    return LinkApproved{*token, email.value_or(QString())};
}

void readChangeAnswer(const nlohmann::json& answer, bool orNull)
{
    if (orNull && answer.is_null())
        return;
    for (const auto& [key, value] : objectOf(answer).items()) {
        if (!value.is_boolean())
            fail(key.c_str(), "is not a truth value");
    }
}

} // namespace tavrik::share
