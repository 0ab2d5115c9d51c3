#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>

namespace tavrik {

// What crosses the wire to the sharing service. The service's answers are
// read strictly: a required key that is missing or null, or a value of the
// wrong type, fails the whole answer with ShareAnswerError; keys a record
// does not define are ignored. Integers must be JSON integers.
namespace share {

// Who may open an item; written as its raw text.
enum class Visibility { isPrivate, people, link };
// "private", "people", "link".
QString rawValue(Visibility visibility);
std::optional<Visibility> visibilityFromRaw(const QString& raw);

struct Invite {
    QString email;
    bool viewed = false;
    bool operator==(const Invite&) const = default;
};

struct Item {
    QString slug;
    QString title;
    Visibility visibility = Visibility::isPrivate;
    QString url;
    std::int64_t views = 0;
    QList<Invite> invites;
    bool operator==(const Item&) const = default;
};

struct Account {
    QString email;
};

struct Created {
    QString slug;
    QString url;
    std::optional<QString> uploadUrl;
    bool operator==(const Created&) const = default;
};

struct LinkStart {
    QString code; // shown while the user approves
    QString pollToken;
    QString url; // the approval page
};

// A poll that found the link approved; the e-mail is "" when the service sent none.
struct LinkApproved {
    QString token;
    QString email;
};

// The body of a meeting page.
struct MeetingContent {
    struct Line {
        QString at; // short local time
        QString speaker; // display name
        QString text;
        bool operator==(const Line&) const = default;
    };
    QString startedAt; // ISO 8601, UTC, "Z"
    qint64 durationMinutes = 0;
    std::optional<QString> summary; // left out when absent
    QStringList decisions; // always written, possibly empty
    QStringList actionItems;
    std::optional<QString> notes;
    std::optional<QList<Line>> transcript; // only when asked for

    bool operator==(const MeetingContent&) const = default;
    nlohmann::json toJson() const;
};

// The JSON document of an answer's body; ShareAnswerError when it is none.
nlohmann::json readAnswer(QByteArrayView body);
// The "error" text of a failed answer's body, when it is a JSON object with one.
std::optional<QString> errorText(QByteArrayView body);

// Readers of the service's answers; each throws ShareAnswerError.
Item readItem(const nlohmann::json& answer);
Account readAccount(const nlohmann::json& answer);
QList<Invite> readInvites(const nlohmann::json& answer); // {"invites": [...]}
Created readCreated(const nlohmann::json& answer);
LinkStart readLinkStart(const nlohmann::json& answer);
// Nothing while the link is not approved (no token), whatever "pending" says.
std::optional<LinkApproved> readLinkResult(const nlohmann::json& answer);
// The answer of a change: an object whose values are all truth values
// (`orNull`: JSON null also passes).
void readChangeAnswer(const nlohmann::json& answer, bool orNull = false);

} // namespace share

} // namespace tavrik
