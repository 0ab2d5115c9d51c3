#pragma once

#include "connectors/ConnectorKind.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <optional>
#include <set>

namespace tavrik {

class ClipboardWriter;
class LocalModel;
class UrlOpener;

// One thing the home chat offers to do with an answer: send a text to a
// connected app, open it as an e-mail draft, or copy it. Shown as a card with
// the full recipient and body; nothing happens until the user confirms it.
struct ChatAction {
    struct Target {
        enum class Kind { app, email, copy };
        Kind kind = Kind::copy;
        ConnectorKind connector = ConnectorKind::slack; // app only
        QString to; // email only; may be empty (a draft without recipient)

        static Target app(ConnectorKind connector);
        static Target email(QString to);
        static Target copy();
        // The card's button: "Send to Slack", "Open in Mail", "Copy".
        QString title() const;
        bool operator==(const Target&) const = default;
    };

    struct Status {
        enum class Kind { proposed, sending, done, failed };
        Kind kind = Kind::proposed;
        QString text; // done: the result; failed: the error's description

        static Status done(QString result);
        static Status failed(QString description);
        bool operator==(const Status&) const = default;
    };

    QUuid id;
    Target target;
    QString title; // never empty
    QString body; // the whole text, never empty
    Status status;

    bool operator==(const ChatAction&) const = default;
};

// Turns a request and the answer given from memory into at most three
// actions, and performs the one the user confirms.
namespace ChatActions {

// One action as the model writes it.
struct Proposal {
    QString target;
    std::optional<QString> title;
    QString body;
    std::optional<QString> to;
    bool operator==(const Proposal&) const = default;
};

// The model's reply: nothing when it cannot be read (a proposal without
// target or body, a value of the wrong kind); no "actions" is an empty list.
std::optional<QList<Proposal>> decodeProposals(const QString& json);

// Whether the question asks for something to be sent, drafted or updated
// (plain substring tests on the lower-cased question).
bool wantsActions(const QString& question);

// The prompts, for tests.
QString systemPrompt(const std::set<ConnectorKind>& connected);
QString userPrompt(const QString& request, const QString& answer);

// Up to three proposed actions built from the answer, targeting only the
// connected apps, e-mail and copy. Blocking while the model works: call it
// off the main thread. Never fails: anything that goes wrong gives none.
QList<ChatAction> propose(LocalModel& model, const QString& request, const QString& answer, const std::set<ConnectorKind>& connected);

// The checked action for one proposal; nothing when its body is empty once
// the example lines are gone, or its target is unknown or not connected.
std::optional<ChatAction> action(const Proposal& proposal, const std::set<ConnectorKind>& connected);

// What performing uses. `send` delivers the titled text to an outside app
// with its stored settings and returns a short confirmation for the user;
// it throws ConnectorError or the network's error.
struct Performers {
    std::function<QString(ConnectorKind kind, const QString& title, const QString& text)> send;
    UrlOpener& urls;
    ClipboardWriter& clipboard;
};

// The text for the done status, or throws the error whose description is the
// failed status: ConnectorError "Could not make the e-mail." when no mailto
// address can be formed, or whatever `send` threw, unchanged. E-mail and copy
// on the main thread; an app send blocks for as long as `send` does, so the
// caller runs that one on a queue.
QString perform(const ChatAction& action, const Performers& performers);

// The draft address: mailto:<to>?subject=…&body=…, every character of the
// values that a mail client could read as a delimiter percent-encoded.
// Invalid when `to` cannot be the address's path.
QUrl mailtoUrl(const QString& to, const QString& subject, const QString& body);

} // namespace ChatActions

} // namespace tavrik
