#pragma once

#include "connectors/ConnectorClient.h"
#include "connectors/ConnectorReply.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <optional>
#include <set>
#include <utility>
#include <variant>

namespace tavrik {

// One request to an outside app, built whole before anything is sent.
struct ConnectorRequest {
    QByteArray method = "POST";
    QUrl url;
    QList<std::pair<QByteArray, QByteArray>> headers; // in the order they were set
    QByteArray body; // compact JSON; empty for a GET
};

// A line of a text sent to Linear that names an issue and what to say on it.
struct LinearComment {
    QString issueID; // as written, e.g. "ENG-123"
    QString body;
    bool operator==(const LinearComment&) const = default;
};

// The pieces of sending and testing, pure except perform().
namespace connectors {

// The host of the service's API (of Slack's incoming webhooks for slack);
// empty for the webhook, whose host is the user's.
QString serviceHost(ConnectorKind kind);

// "Not connected." without values; "Missing <key>." for the first key whose
// value is absent or only spaces and tabs. The values come back untrimmed.
ConnectorClient::Values require(const std::optional<ConnectorClient::Values>& values, const QStringList& keys);
// A value that goes into a header or an address must hold no line break or
// other control character: "The <key> must be on one line."
void requireOneLine(const ConnectorClient::Values& values, const QString& key);

// The 32 hexadecimal digits of a page link or ID as 8-4-4-4-12 in lower
// case: the last run of at least 32 digits, else all digits of the link
// joined; nothing with fewer than 32.
std::optional<QString> notionPageID(const QString& link);
// One paragraph block per non-blank line, lines cut into pieces of at most
// 1900 characters, at most 100 pieces in all.
nlohmann::ordered_json notionBlocks(const QString& text);
// The comments of a text made only of "ENG-123: what to say" lines (blank
// lines aside, bullets allowed); empty when any other line is present, so
// the whole text becomes one issue instead.
QList<LinearComment> linearComments(const QString& text);
// "<b>" title "</b><br>" text, with & < > escaped and line feeds as <br>.
QString hubspotNoteHTML(const QString& title, const QString& text);

// The common form: POST, Content-Type JSON and the user agent, in that order.
ConnectorRequest baseRequest(const QUrl& url, const QByteArray& userAgent);
// A post to a Slack incoming webhook; ConnectorError when the address is not one.
ConnectorRequest slackRequest(const QString& webhook, const QString& title, const QString& text, const QByteArray& userAgent);
// A new issue in owner/name; ConnectorError unless the repository is exactly
// two pieces of letters, digits, ".", "_" and "-" (neither "." nor "..").
ConnectorRequest githubRequest(const QString& token, const QString& repository, const QString& title, const QString& text,
                               const QByteArray& userAgent);

// The pieces of "owner/name" (spaces and tabs around it ignored, empty pieces
// dropped) when each is letters, digits, ".", "_" and "-" and neither "." nor
// ".."; nothing otherwise.
std::optional<QStringList> repositoryPieces(const QString& repository);

QString hexString(const QByteArray& bytes);
QByteArray hmacSHA256(const QByteArray& key, const QByteArray& message);

// Sends the request only to an allowed host, follows redirects by hand to
// allowed hosts over https (at most 10), and reads the reply. Throws
// ConnectorError ("Refused: not <Name>'s address.", "<Name> answered <status>."
// or with ": " and the service's message, "<Name>: " and a GraphQL error),
// HttpExchange::TransportError or CancelledError.
ConnectorReply perform(const ConnectorRequest& request, ConnectorKind kind, const std::set<QString>& hosts,
                       const ConnectorClient::Transport& transport, const Cancellation& cancel);

} // namespace connectors
} // namespace tavrik
