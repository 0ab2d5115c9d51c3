// Actions proposed from a chat answer: which questions ask for them, what the
// model is told, which of its proposals survive, and what performing does
// with the desktop's mail client, the clipboard and an outside app.
#include "insights/ChatActions.h"

#include "capture/ClipboardWatcher.h"
#include "connectors/ConnectorError.h"
#include "models/LocalModel.h"
#include "models/UserRules.h"
#include "platform/clipboard/ClipboardWriter.h"
#include "platform/desktop/UrlOpener.h"
#include "platform/ondevice/OnDeviceModel.h"

#include <QMap>
#include <QUrlQuery>
#include <gtest/gtest.h>

#include <stdexcept>
#include <tuple>

namespace tavrik {
namespace {

using Kind = ChatAction::Target::Kind;

class ChatActionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LocalModel::Backends backends;
        backends.onDevice = std::make_shared<OnDeviceModelNone>();
        backends.cloudConfigured = [](ModelBackend) { return true; };
        backends.cloudComplete = [this](ModelBackend, const QString&, const QString& system, const QString& user, bool) {
            ++m_asked;
            m_system = system;
            m_user = user;
            if (!m_reply)
                throw std::runtime_error("no answer");
            return *m_reply;
        };
        backends.background = [](std::function<void()>) {};
        m_model.setBackends(backends);
        LocalModel::Choice choice;
        choice.backend = ModelBackend::openai;
        m_model.setChoice(choice);
    }

    QList<ChatAction> propose(const std::set<ConnectorKind>& connected, const QString& answer = QStringLiteral("Shipped search."))
    {
        return ChatActions::propose(m_model, QStringLiteral("send the weekly update"), answer, connected);
    }

    LocalModel m_model;
    std::optional<QString> m_reply;
    QString m_system;
    QString m_user;
    int m_asked = 0;
};

TEST(ChatActionsWords, AQuestionAsksForActionsWithAnActionWordAndADestinationOrAnUpdate)
{
    const struct {
        const char* question;
        bool wants;
    } cases[] = {
        {"what did I do today", false}, // no action word
        {"post it", false}, // an action word, nothing to send it to
        {"share the weekly update", true}, // destination "weekly update"
        {"update the notes", true}, // "update" alone is enough
        {"raporu e-posta ile gönder", true},
        {"Notları GÜNCELLE", true}, // lower-cased first
        {"açıkla bunu slack", true}, // "aç" inside "açıkla"
        {"açıkla bunu", false},
        {"resend to Linear", true}, // "send" inside "resend"
        {"resend it", false},
        {"write it down", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.question);
        EXPECT_EQ(ChatActions::wantsActions(QString::fromUtf8(c.question)), c.wants);
    }
}

TEST_F(ChatActionsTest, TheModelIsOfferedTheConnectedAppsThenEmailAndCopy)
{
    m_reply = QStringLiteral(R"({"actions":[]})");
    EXPECT_TRUE(propose({}).isEmpty());
    const QString noApps = QStringLiteral(
        "You turn a request into at most three concrete actions. Use only these targets: email, copy. Base every body on the answer "
        "below and nothing else: no invented facts, names, numbers or dates. \"email\" is a draft the user sends from Mail. Write in the "
        "language of the request. If no action fits, reply {\"actions\":[]}.");
    EXPECT_EQ(m_system,
              noApps
                  + QStringLiteral("\nRespond with a single JSON object shaped exactly like: "
                                   "{\"actions\":[{\"target\":\"one of the targets\",\"title\":\"short title\",\"body\":"
                                   "\"the full text to send\",\"to\":\"e-mail address or empty\"}]}"));
    EXPECT_EQ(m_user, QStringLiteral("Request: send the weekly update\n\nAnswer from the user's memory:\nShipped search."));

    propose({ConnectorKind::slack, ConnectorKind::linear});
    EXPECT_TRUE(m_system.startsWith(QStringLiteral(
        "You turn a request into at most three concrete actions. Use only these targets: linear, slack, email, copy. Base every body")));
    EXPECT_TRUE(m_system.contains(QStringLiteral(
        "dates. For linear, name each issue by the identifier that appears in the answer, one per line, then a colon and the update. "
        "\"email\" is a draft")));

    // The user's rules close the instructions, before the reply shape.
    saveUserRules(u"- Sign as Ada.", nullptr);
    propose({ConnectorKind::webhook});
    saveUserRules(u"", nullptr);
    EXPECT_TRUE(m_system.contains(QStringLiteral("targets: webhook, email, copy.")));
    EXPECT_FALSE(m_system.contains(QStringLiteral("For linear")));
    const qsizetype rules = m_system.indexOf(QStringLiteral("- Sign as Ada."));
    EXPECT_GT(rules, m_system.indexOf(QStringLiteral("reply {\"actions\":[]}.")));
    EXPECT_LT(rules, m_system.indexOf(QStringLiteral("\nRespond with a single JSON object")));
}

TEST_F(ChatActionsTest, TheAnswerIsCutToItsFirstThreeThousandCharacters)
{
    m_reply = std::nullopt;
    // A decomposed "é" straddles the 3000th code unit: the cut keeps it whole.
    const QString answer = QString(2999, u'x') + QStringLiteral("e\u0301") + QStringLiteral("tail");
    EXPECT_TRUE(propose({}, answer).isEmpty()) << "no reply, no actions";
    EXPECT_EQ(m_asked, 1);
    EXPECT_TRUE(m_user.endsWith(QString(2999, u'x') + QStringLiteral("e\u0301")));
    EXPECT_FALSE(m_user.contains(QStringLiteral("tail")));
}

TEST_F(ChatActionsTest, OnlyTheFirstThreeProposalsAreLookedAtAndEachIsChecked)
{
    const QString longBody = QString(5000, u'b');
    m_reply = QStringLiteral(R"({"actions":[
        {"target":"notion","title":"Page","body":"Not connected"},
        {"target":"Slack","title":"  Weekly  ","body":")")
        + longBody + QStringLiteral(R"("},
        {"target":"Email","body":"Hello","to":" ada@example.com "},
        {"target":"copy","title":"Valid but fourth","body":"Never looked at"}]})");
    const QList<ChatAction> actions = propose({ConnectorKind::slack});
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0].target, ChatAction::Target::app(ConnectorKind::slack));
    EXPECT_EQ(actions[0].title, QStringLiteral("Weekly"));
    EXPECT_EQ(actions[0].body, longBody) << "the card shows the whole text";
    EXPECT_EQ(actions[1].target, ChatAction::Target::email(QStringLiteral("ada@example.com")));
    EXPECT_EQ(actions[1].title, QStringLiteral("Update"));
    for (const ChatAction& action : actions) {
        EXPECT_EQ(action.status, ChatAction::Status{});
        EXPECT_FALSE(action.id.isNull());
    }
    EXPECT_NE(actions[0].id, actions[1].id);
}

TEST_F(ChatActionsTest, AnUnreadableReplyGivesNoActions)
{
    const char* replies[] = {
        "I would send it to Slack.",
        R"({"actions":[{"title":"x","body":"no target"}]})",
        R"({"actions":[{"target":"copy","body":"fine"},{"target":"copy"}]})", // one bad proposal spoils all
        R"({"actions":[{"target":"copy","body":"fine","title":7}]})",
        R"({"actions":{"target":"copy","body":"fine"}})",
        R"({"actions":["copy"]})",
        R"({"note":"nothing to do"})", // no list counts as an empty one
    };
    for (const char* reply : replies) {
        SCOPED_TRACE(reply);
        m_reply = QString::fromUtf8(reply);
        EXPECT_TRUE(propose({ConnectorKind::slack}).isEmpty());
    }
    EXPECT_EQ(ChatActions::decodeProposals(QStringLiteral(R"({"note":"x"})")), QList<ChatActions::Proposal>());
    EXPECT_EQ(ChatActions::decodeProposals(QStringLiteral(R"({"actions":null})")), QList<ChatActions::Proposal>());
    EXPECT_EQ(ChatActions::decodeProposals(QStringLiteral(R"({"actions":[{"target":"copy","body":"b","title":null}]})")),
              (QList<ChatActions::Proposal>{{QStringLiteral("copy"), std::nullopt, QStringLiteral("b"), std::nullopt}}));
    EXPECT_EQ(ChatActions::decodeProposals(QStringLiteral(R"({"actions":[{"target":"copy","title":"t"}]})")), std::nullopt);
}

TEST(ChatActionsCheck, TargetsAreReadInLowerCaseAndUnknownOrUnconnectedAppsAreDropped)
{
    const std::set<ConnectorKind> connected{ConnectorKind::github, ConnectorKind::linear};
    const struct {
        const char* target;
        const char* title;
        const char* to;
        std::optional<ChatAction::Target> expected;
        const char* expectedTitle;
    } cases[] = {
        {"COPY", nullptr, nullptr, ChatAction::Target::copy(), "Text"},
        {"Email", nullptr, nullptr, ChatAction::Target::email(QString()), "Update"},
        {"email", "\n Notes \t", "\t b@example.com  ", ChatAction::Target::email(QStringLiteral("b@example.com")), "Notes"},
        {"GitHub", "   ", nullptr, ChatAction::Target::app(ConnectorKind::github), "Update from Tavrik"},
        {"linear", "ENG-7", nullptr, ChatAction::Target::app(ConnectorKind::linear), "ENG-7"},
        {"slack", nullptr, nullptr, std::nullopt, nullptr}, // a kind, but not connected
        {"teams", nullptr, nullptr, std::nullopt, nullptr},
        {"mail", nullptr, nullptr, std::nullopt, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        ChatActions::Proposal proposal{QString::fromUtf8(c.target), std::nullopt, QStringLiteral("Body"), std::nullopt};
        if (c.title)
            proposal.title = QString::fromUtf8(c.title);
        if (c.to)
            proposal.to = QString::fromUtf8(c.to);
        const std::optional<ChatAction> action = ChatActions::action(proposal, connected);
        ASSERT_EQ(action.has_value(), c.expected.has_value());
        if (!action)
            continue;
        EXPECT_EQ(action->target, *c.expected);
        EXPECT_EQ(action->title, QString::fromUtf8(c.expectedTitle));
        EXPECT_EQ(action->body, QStringLiteral("Body"));
    }

    EXPECT_EQ(ChatAction::Target::app(ConnectorKind::github).title(), QStringLiteral("Send to GitHub"));
    EXPECT_EQ(ChatAction::Target::app(ConnectorKind::hubspot).title(), QStringLiteral("Send to HubSpot"));
    EXPECT_EQ(ChatAction::Target::email(QStringLiteral("a@b.c")).title(), QStringLiteral("Open in Mail"));
    EXPECT_EQ(ChatAction::Target::copy().title(), QStringLiteral("Copy"));
    EXPECT_EQ(connectorKindFromRaw(QStringLiteral("hubspot")), ConnectorKind::hubspot);
    EXPECT_EQ(connectorKindFromRaw(QStringLiteral("Slack")), std::nullopt) << "raw values match exactly";
}

TEST(ChatActionsCheck, ExampleLinesAreRemovedFromTheBody)
{
    const std::set<ConnectorKind> none;
    const auto bodyOf = [&](const char* body) -> std::optional<QString> {
        const auto action = ChatActions::action({QStringLiteral("copy"), std::nullopt, QString::fromUtf8(body), std::nullopt}, none);
        return action ? std::optional<QString>(action->body) : std::nullopt;
    };
    EXPECT_EQ(bodyOf("ENG-123: what changed"), std::nullopt);
    EXPECT_EQ(bodyOf(" \n\t\n"), std::nullopt);
    EXPECT_EQ(bodyOf("\nShipped search\nENG-123: the fix\n  \nWhat Changed: API\nENG-9: done  \n\n"),
              QStringLiteral("Shipped search\n  \nENG-9: done"))
        << "inner blank lines stay";
}

// The mail client splits the query at '&' and '=' and percent-decodes each
// value; some clients also read '+' as a space.
QMap<QString, QString> mailClientFields(const QUrl& url)
{
    QMap<QString, QString> fields;
    for (const QByteArray& pair : url.toEncoded().split('?').value(1).split('&')) {
        const qsizetype equals = pair.indexOf('=');
        fields.insert(QString::fromLatin1(pair.left(equals)), QUrl::fromPercentEncoding(pair.mid(equals + 1)));
    }
    return fields;
}

TEST(ChatActionsPerform, AnEmailOpensAMailtoDraftWhoseFieldsDecodeExactly)
{
    UrlOpenerFake urls;
    ClipboardWriterFake clipboard;
    const ChatActions::Performers performers{{}, urls, clipboard};
    const QString subject = QStringLiteral("Q3 & Q4: +5% #1 = \"done\" 'ok'");
    const QString body = QStringLiteral("Line one\nşöyle böyle 😀\r\n%41 stays & body=x?cc=eve@example.com\n\n- a + b");
    ChatAction action{QUuid::createUuid(), ChatAction::Target::email(QStringLiteral("ada@example.com")), subject, body, {}};
    EXPECT_EQ(ChatActions::perform(action, performers), QStringLiteral("Opened in Mail"));
    ASSERT_EQ(urls.opened.size(), 1);
    const QUrl url = urls.opened.front();
    const QByteArray encoded = url.toEncoded();
    EXPECT_TRUE(encoded.startsWith("mailto:ada@example.com?subject=")) << encoded.constData();
    EXPECT_LT(encoded.indexOf("subject="), encoded.indexOf("&body="));
    const QByteArray query = encoded.mid(encoded.indexOf('?') + 1);
    for (const char bare : {' ', '+', '#', '\n', '\r', '"', '\''})
        EXPECT_EQ(query.indexOf(bare), -1) << "bare " << int(bare) << " in " << query.constData();
    EXPECT_EQ(query.count('&'), 1) << "the only bare '&' separates the two fields";
    for (const char byte : encoded)
        EXPECT_LT(static_cast<unsigned char>(byte), 0x80);
    const QMap<QString, QString> fields = mailClientFields(url);
    EXPECT_EQ(fields.value(QStringLiteral("subject")), subject);
    EXPECT_EQ(fields.value(QStringLiteral("body")), body);
    EXPECT_EQ(fields.size(), 2);
    EXPECT_EQ(QUrlQuery(url).queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded), body);

    // Neither a refused hand-over nor an empty recipient changes the result.
    urls.accepts = false;
    action.target = ChatAction::Target::email(QString());
    EXPECT_EQ(ChatActions::perform(action, performers), QStringLiteral("Opened in Mail"));
    EXPECT_TRUE(urls.opened.back().toEncoded().startsWith("mailto:?subject=Q3%20%26%20Q4"));

    // The recipient cannot add header fields of its own.
    action.target = ChatAction::Target::email(QStringLiteral("ada@example.com?bcc=eve@example.com"));
    ChatActions::perform(action, performers);
    EXPECT_EQ(urls.opened.back().path(), QStringLiteral("ada@example.com?bcc=eve@example.com"));
    EXPECT_EQ(mailClientFields(urls.opened.back()).keys(), (QStringList{QStringLiteral("body"), QStringLiteral("subject")}));
    EXPECT_EQ(clipboard.writes, 0);
}

TEST(ChatActionsPerform, AnAddressThatCannotBeFormedIsAnError)
{
    UrlOpenerFake urls;
    ClipboardWriterFake clipboard;
    const ChatAction action{
        QUuid::createUuid(), ChatAction::Target::email(QStringLiteral("//ada@example.com")), QStringLiteral("S"), QStringLiteral("B"), {}};
    try {
        ChatActions::perform(action, {{}, urls, clipboard});
        FAIL() << "no error";
    } catch (const ConnectorError& error) {
        EXPECT_EQ(error.sentence(), QStringLiteral("Could not make the e-mail."));
        EXPECT_STREQ(error.what(), "Could not make the e-mail.");
    }
    EXPECT_TRUE(urls.opened.isEmpty());
}

TEST(ChatActionsPerform, CopyPutsTheBodyOnTheClipboardMarkedAsTavriksOwn)
{
    UrlOpenerFake urls;
    ClipboardWriterFake clipboard;
    const QString body = QStringLiteral("Weekly update\n\n- shipped search 😀");
    const ChatAction action{QUuid::createUuid(), ChatAction::Target::copy(), QStringLiteral("Text"), body, {}};
    EXPECT_EQ(ChatActions::perform(action, {{}, urls, clipboard}), QStringLiteral("Copied"));
    EXPECT_EQ(clipboard.writes, 1);
    EXPECT_EQ(clipboard.text, body);
    EXPECT_TRUE(clipboard.formats.contains(QStringLiteral("text/plain")));
    EXPECT_TRUE(clipboard.formats.contains(ClipboardWatcher::kOwnContentType)) << "the clipboard watcher must skip it";
    EXPECT_TRUE(urls.opened.isEmpty());
}

TEST(ChatActionsPerform, AnAppSendHandsOverTitleAndBodyAndPassesItsAnswerOn)
{
    UrlOpenerFake urls;
    ClipboardWriterFake clipboard;
    QList<std::tuple<ConnectorKind, QString, QString>> sent;
    std::function<void()> fail;
    const ChatActions::Performers performers{[&](ConnectorKind kind, const QString& title, const QString& text) {
                                                 sent.append({kind, title, text});
                                                 if (fail)
                                                     fail();
                                                 return QStringLiteral("Posted to Slack");
                                             },
                                             urls, clipboard};
    const ChatAction action{
        QUuid::createUuid(), ChatAction::Target::app(ConnectorKind::slack), QStringLiteral("Weekly"), QStringLiteral("Shipped search"), {}};
    EXPECT_EQ(ChatActions::perform(action, performers), QStringLiteral("Posted to Slack"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0], std::make_tuple(ConnectorKind::slack, QStringLiteral("Weekly"), QStringLiteral("Shipped search")));

    const QString settings = QStringLiteral("The webhook URL must start with https://.");
    fail = [&] { throw ConnectorError(settings); };
    try {
        ChatActions::perform(action, performers);
        FAIL() << "no error";
    } catch (const ConnectorError& error) {
        EXPECT_EQ(error.message(), settings);
    }
    fail = [] { throw std::runtime_error("connection refused"); };
    EXPECT_THROW(ChatActions::perform(action, performers), std::runtime_error) << "the network's errors pass unchanged";
}

} // namespace
} // namespace tavrik
