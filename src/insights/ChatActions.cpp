#include "insights/ChatActions.h"

#include "capture/ClipboardWatcher.h"
#include "common/Text.h"
#include "connectors/ConnectorError.h"
#include "models/LocalModel.h"
#include "models/Summarizer.h"
#include "models/UserRules.h"
#include "platform/clipboard/ClipboardWriter.h"
#include "platform/desktop/UrlOpener.h"

#include <QMimeData>
#include <QUrlQuery>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <memory>
#include <utility>

namespace tavrik {

ChatAction::Target ChatAction::Target::app(ConnectorKind connector)
{
    Target target;
    target.kind = Kind::app;
    target.connector = connector;
    return target;
}

ChatAction::Target ChatAction::Target::email(QString to)
{
    Target target;
    target.kind = Kind::email;
    target.to = std::move(to);
    return target;
}

ChatAction::Target ChatAction::Target::copy()
{
    return Target{};
}

QString ChatAction::Target::title() const
{
    switch (kind) {
    case Kind::app:
        return QStringLiteral("Send to ") + displayName(connector);
    case Kind::email:
        return QStringLiteral("Open in Mail");
    case Kind::copy:
        return QStringLiteral("Copy");
    }
    return {};
}

ChatAction::Status ChatAction::Status::done(QString result)
{
    return Status{Kind::done, std::move(result)};
}

ChatAction::Status ChatAction::Status::failed(QString description)
{
    return Status{Kind::failed, std::move(description)};
}

namespace ChatActions {
namespace {

constexpr qsizetype kAnswerCharacters = 3000;
constexpr qsizetype kMaxProposals = 3;

const QStringList& actionWords()
{
    static const QStringList words{
        QStringLiteral("update"),   QStringLiteral("send"),          QStringLiteral("post"),
        QStringLiteral("draft"),    QStringLiteral("write"),         QStringLiteral("prepare"),
        QStringLiteral("create"),   QStringLiteral("open an issue"), QStringLiteral("file an issue"),
        QStringLiteral("comment"),  QStringLiteral("share"),         QStringLiteral("email"),
        QStringLiteral("güncelle"), QStringLiteral("gönder"),        QStringLiteral("yolla"),
        QStringLiteral("paylaş"),   QStringLiteral("yaz"),           QStringLiteral("hazırla"),
        QStringLiteral("taslak"),   QStringLiteral("oluştur"),       QStringLiteral("aç"),
        QStringLiteral("bildir"),   QStringLiteral("mail at"),       QStringLiteral("e-posta"),
    };
    return words;
}

const QStringList& destinationWords()
{
    static const QStringList words{
        QStringLiteral("linear"),  QStringLiteral("slack"),         QStringLiteral("notion"),   QStringLiteral("github"),
        QStringLiteral("hubspot"), QStringLiteral("webhook"),       QStringLiteral("mail"),     QStringLiteral("e-posta"),
        QStringLiteral("email"),   QStringLiteral("weekly update"), QStringLiteral("update'i"), QStringLiteral("rapor"),
    };
    return words;
}

bool containsAny(const QString& text, const QStringList& words)
{
    return std::any_of(words.begin(), words.end(), [&](const QString& word) { return text.contains(word); });
}

QString replyShape()
{
    return QStringLiteral(
        R"({"actions":[{"target":"one of the targets","title":"short title","body":"the full text to send","to":"e-mail address or empty"}]})");
}

std::optional<QList<Proposal>> decodeProposalsObject(const nlohmann::json& object)
{
    const auto actions = object.find("actions");
    if (actions == object.end() || actions->is_null())
        return QList<Proposal>();
    if (!actions->is_array())
        return std::nullopt;
    QList<Proposal> proposals;
    for (const nlohmann::json& item : *actions) {
        if (!item.is_object())
            return std::nullopt;
        bool ok = true;
        Proposal proposal;
        proposal.target = Summarizer::requiredString(item, "target", ok);
        proposal.title = Summarizer::optionalString(item, "title", ok);
        proposal.body = Summarizer::requiredString(item, "body", ok);
        proposal.to = Summarizer::optionalString(item, "to", ok);
        if (!ok)
            return std::nullopt;
        proposals.append(std::move(proposal));
    }
    return proposals;
}

// Lines such as "ENG-123: what changed" are the prompt's own examples that
// a small model copies into its answer.
QString withoutExampleLines(const QString& body)
{
    QStringList kept;
    for (const QString& line : body.split(QLatin1Char('\n'), Qt::KeepEmptyParts)) {
        if (line.contains(QLatin1String("ENG-123")) || line.toLower().contains(QLatin1String("what changed")))
            continue;
        kept.append(line);
    }
    return trimmedWhiteSpace(kept.join(QLatin1Char('\n'))).toString();
}

// Every byte but the unreserved ones as %XX, so '+', '&', '=', '#', spaces
// and line feeds reach the mail client as themselves; QUrlQuery alone would
// leave '+' bare, which some clients read as a space.
QString encodedQueryValue(const QString& value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

} // namespace

std::optional<QList<Proposal>> decodeProposals(const QString& json)
{
    const QByteArray bytes = json.toUtf8();
    const nlohmann::json parsed = nlohmann::json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        return std::nullopt;
    return decodeProposalsObject(parsed);
}

bool wantsActions(const QString& question)
{
    const QString q = question.toLower();
    if (!containsAny(q, actionWords()))
        return false;
    if (containsAny(q, destinationWords()))
        return true;
    return q.contains(QLatin1String("update")) || q.contains(QStringLiteral("güncelle"));
}

QString systemPrompt(const std::set<ConnectorKind>& connected)
{
    QStringList targets;
    for (const ConnectorKind kind : connected)
        targets.append(rawValue(kind));
    targets.sort();
    targets << QStringLiteral("email") << QStringLiteral("copy");

    QString prompt = QStringLiteral("You turn a request into at most three concrete actions. Use only these targets: ")
        + targets.join(QStringLiteral(", "))
        + QStringLiteral(". Base every body on the answer below and nothing else: no invented facts, names, numbers or dates. ");
    if (connected.contains(ConnectorKind::linear))
        prompt += QStringLiteral("For linear, name each issue by the identifier that appears in the answer, one per line, then a colon and "
                                 "the update. ");
    prompt += QStringLiteral(
        R"("email" is a draft the user sends from Mail. Write in the language of the request. If no action fits, reply {"actions":[]}.)");
    return prompt + userRulesPromptSuffix();
}

QString userPrompt(const QString& request, const QString& answer)
{
    return QStringLiteral("Request: ") + request + QStringLiteral("\n\nAnswer from the user's memory:\n")
        + graphemePrefix(answer, kAnswerCharacters);
}

QList<ChatAction> propose(LocalModel& model, const QString& request, const QString& answer, const std::set<ConnectorKind>& connected)
{
    const std::optional<QList<Proposal>> proposals = Summarizer::respondJSON<QList<Proposal>>(
        model, systemPrompt(connected), userPrompt(request, answer), replyShape(), &decodeProposalsObject);
    QList<ChatAction> actions;
    if (!proposals)
        return actions;
    // Only the first three are looked at, even when some of them are dropped.
    for (const Proposal& proposal : proposals->first(std::min(kMaxProposals, proposals->size()))) {
        if (std::optional<ChatAction> made = action(proposal, connected))
            actions.append(std::move(*made));
    }
    return actions;
}

std::optional<ChatAction> action(const Proposal& proposal, const std::set<ConnectorKind>& connected)
{
    ChatAction made;
    made.body = withoutExampleLines(proposal.body);
    if (made.body.isEmpty())
        return std::nullopt;
    made.title = trimmedWhiteSpace(proposal.title.value_or(QString())).toString();

    const QString target = proposal.target.toLower();
    QString defaultTitle;
    if (target == QLatin1String("email")) {
        made.target = ChatAction::Target::email(trimmedSpacesAndTabs(proposal.to.value_or(QString())).toString());
        defaultTitle = QStringLiteral("Update");
    } else if (target == QLatin1String("copy")) {
        made.target = ChatAction::Target::copy();
        defaultTitle = QStringLiteral("Text");
    } else {
        const std::optional<ConnectorKind> kind = connectorKindFromRaw(target);
        if (!kind || !connected.contains(*kind))
            return std::nullopt;
        made.target = ChatAction::Target::app(*kind);
        defaultTitle = QStringLiteral("Update from Tavrik");
    }
    if (made.title.isEmpty())
        made.title = defaultTitle;
    made.id = QUuid::createUuid();
    return made;
}

QUrl mailtoUrl(const QString& to, const QString& subject, const QString& body)
{
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    // Decoded: a '?' or '&' in the address stays part of it instead of
    // adding header fields such as cc or bcc.
    url.setPath(to, QUrl::DecodedMode);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("subject"), encodedQueryValue(subject));
    query.addQueryItem(QStringLiteral("body"), encodedQueryValue(body));
    url.setQuery(query);
    return url;
}

QString perform(const ChatAction& action, const Performers& performers)
{
    switch (action.target.kind) {
    case ChatAction::Target::Kind::app:
        return performers.send(action.target.connector, action.title, action.body);
    case ChatAction::Target::Kind::email: {
        const QUrl url = mailtoUrl(action.target.to, action.title, action.body);
        if (!url.isValid())
            throw ConnectorError(QStringLiteral("Could not make the e-mail."));
        // Whether the desktop found a mail client is not the action's
        // outcome: the draft was handed over.
        performers.urls.open(url);
        return QStringLiteral("Opened in Mail");
    }
    case ChatAction::Target::Kind::copy: {
        performers.clipboard.write(ClipboardWatcher::ownText(action.body));
        return QStringLiteral("Copied");
    }
    }
    return {};
}

} // namespace ChatActions

} // namespace tavrik
