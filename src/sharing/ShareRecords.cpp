#include "sharing/ShareRecords.h"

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

// Skeleton: the readers and the writer come with the client.
nlohmann::json MeetingContent::toJson() const
{
    throw ShareAnswerError("not built");
}
Item readItem(const nlohmann::json&)
{
    throw ShareAnswerError("not built");
}
Account readAccount(const nlohmann::json&)
{
    throw ShareAnswerError("not built");
}
QList<Invite> readInvites(const nlohmann::json&)
{
    throw ShareAnswerError("not built");
}
Created readCreated(const nlohmann::json&)
{
    throw ShareAnswerError("not built");
}
LinkStart readLinkStart(const nlohmann::json&)
{
    throw ShareAnswerError("not built");
}
std::optional<LinkApproved> readLinkResult(const nlohmann::json&)
{
    throw ShareAnswerError("not built");
}
void readChangeAnswer(const nlohmann::json&, bool)
{
    throw ShareAnswerError("not built");
}

} // namespace tavrik::share
