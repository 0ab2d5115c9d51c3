#include "common/Json.h"
#include "connectors/ConnectorReply.h"
#include "connectors/ConnectorRequests.h"

#include <gtest/gtest.h>

namespace tavrik {
namespace {

using connectors::notionPageID;

std::string messageOf(const std::function<void()>& work)
{
    try {
        work();
    } catch (const ConnectorError& error) {
        return error.message().toStdString();
    }
    return "(no error)";
}

nlohmann::json parsed(const QByteArray& body)
{
    return Json::parse(std::string_view(body.constData(), std::size_t(body.size()))).value_or(nlohmann::json());
}

TEST(ConnectorRequests, NotionPageIDTakesTheLast32HexDigits)
{
    const struct {
        const char* link;
        std::optional<QString> id;
    } cases[] = {
        {"https://www.notion.so/Team-Plan-0123456789ABCDEF0123456789abcdef?pvs=4", "01234567-89ab-cdef-0123-456789abcdef"},
        // Written with hyphens: no run reaches 32, so every digit is joined.
        {"https://www.notion.so/01234567-89ab-cdef-0123-456789abcdef", "01234567-89ab-cdef-0123-456789abcdef"},
        // Hex letters of the title glued to the id: the run's last 32 count.
        {"Face0123456789abcdef0123456789abcdef", "01234567-89ab-cdef-0123-456789abcdef"},
        {"https://www.notion.so/Page-0123456789abcdef", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        EXPECT_EQ(notionPageID(QString::fromUtf8(c.link)), c.id);
    }
}

TEST(ConnectorRequests, NotionBlocksCutLinesWithoutSplittingACharacter)
{
    const auto contents = [](const nlohmann::ordered_json& blocks) {
        std::vector<qsizetype> lengths;
        for (const auto& block : blocks)
            lengths.push_back(QString::fromStdString(block["paragraph"]["rich_text"][0]["text"]["content"].get<std::string>()).size());
        return lengths;
    };

    const nlohmann::ordered_json two = connectors::notionBlocks(QStringLiteral("first\n \t \nsecond"));
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(Json::write(two[0]),
              R"({"object":"block","type":"paragraph","paragraph":{"rich_text":[{"type":"text","text":{"content":"first"}}]}})");

    EXPECT_EQ(contents(connectors::notionBlocks(QString(4000, u'x'))), (std::vector<qsizetype>{1900, 1900, 200}));
    // 1,899 letters and an e with its combining accent make 1,900 characters.
    EXPECT_EQ(contents(connectors::notionBlocks(QString(1899, u'x') + QStringLiteral("e\u0301y"))), (std::vector<qsizetype>{1901, 1}));

    QString manyPieces;
    for (int i = 0; i < 50; ++i)
        manyPieces += QString(3800, u'y') + u'\n'; // two pieces each
    EXPECT_EQ(connectors::notionBlocks(manyPieces).size(), 100u);
    EXPECT_TRUE(connectors::notionBlocks(QStringLiteral(" \n\t")).empty());
}

TEST(ConnectorRequests, LinearCommentsOnlyWhenEveryLineNamesAnIssue)
{
    const struct {
        const char* text;
        QList<LinearComment> comments;
    } cases[] = {
        {"- ENG-12: done\n\n* OPS-7 : ship it today", {{"ENG-12", "done"}, {"OPS-7", "ship it today"}}},
        {"• ENG-٣: Arabic digits are numbers", {{"ENG-٣", "Arabic digits are numbers"}}},
        {"ENG-12: done\nand a line of context", {}}, // the whole text becomes one issue
        {"Eng-12: lower case", {}},
        {"ENG12: no hyphen", {}},
        {"ENG-1-2: three pieces", {}},
        {"ENG-12:", {}},
        {"Meeting at 10:30", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(connectors::linearComments(QString::fromUtf8(c.text)), c.comments);
    }
}

TEST(ConnectorRequests, GitHubRepositoryMustBeOwnerAndName)
{
    const struct {
        const char* repository;
        const char* path; // nullptr: refused
    } cases[] = {
        {"  octo/hello\t", "/repos/octo/hello/issues"},
        {"octo//hello.js", "/repos/octo/hello.js/issues"},
        {"octo", nullptr},
        {"octo/hello/extra", nullptr},
        {"/", nullptr},
        {"octo/..", nullptr},
        {"./hello", nullptr},
        {"octo/hello?x=1", nullptr},
        {"octo/hello#f", nullptr},
        {"octo/hel lo", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.repository);
        if (!c.path) {
            EXPECT_EQ(messageOf([&] { connectors::githubRequest("t", QString::fromUtf8(c.repository), "T", "x", "Tavrik/1"); }),
                      "The repository must look like owner/name.");
            continue;
        }
        const ConnectorRequest request = connectors::githubRequest("t", QString::fromUtf8(c.repository), "T", "x", "Tavrik/1");
        EXPECT_EQ(request.url.host(), QStringLiteral("api.github.com"));
        EXPECT_EQ(request.url.path(), QString::fromUtf8(c.path));
    }

    const ConnectorRequest request = connectors::githubRequest("tok", "o/n", QString(300, u't'), "body", "Tavrik/1");
    EXPECT_EQ(parsed(request.body)["title"].get<std::string>().size(), 250u);
}

TEST(ConnectorRequests, SlackAcceptsOnlyItsWebhookHostOverHttps)
{
    const ConnectorRequest request = connectors::slackRequest(" https://hooks.slack.com/services/T/B/x ", "", "text", "Tavrik/");
    EXPECT_EQ(request.url.toString(), QStringLiteral("https://hooks.slack.com/services/T/B/x"));
    EXPECT_EQ(request.body, R"({"text":"**\ntext"})");
    for (const char* address : {"http://hooks.slack.com/services/T/B/x", "https://example.com/services/T", "hooks.slack.com/services",
                                "HTTPS://hooks.slack.com/services/T"}) {
        SCOPED_TRACE(address);
        EXPECT_EQ(messageOf([&] { connectors::slackRequest(QString::fromUtf8(address), "t", "x", "Tavrik/"); }),
                  "That is not a Slack incoming webhook URL (https://hooks.slack.com/services/…).");
    }
}

TEST(ConnectorRequests, HubSpotNoteEscapesEveryMarkupCharacter)
{
    EXPECT_EQ(connectors::hubspotNoteHTML(QStringLiteral("Q&A <draft>"), QStringLiteral("one\ntwo &lt; three")),
              QStringLiteral("<b>Q&amp;A &lt;draft&gt;</b><br>one<br>two &amp;lt; three"));
}

TEST(ConnectorRequests, WebhookURLIsHttpsOrHttpToThisComputer)
{
    const struct {
        const char* text;
        const char* host; // nullptr: not accepted
    } cases[] = {
        {"  https://hooks.zapier.com/hooks/catch/1/a\t", "hooks.zapier.com"},
        {"http://localhost:5678/webhook", "localhost"},
        {"http://127.0.0.1/hook", "127.0.0.1"},
        {"http://[::1]:8080/hook", "::1"},
        {"http://example.com/hook", nullptr},
        {"HTTPS://example.com/hook", nullptr},
        {"ftp://example.com/hook", nullptr},
        {"https://", nullptr},
        {"example.com/hook", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<QUrl> url = ConnectorClient::webhookURL(QString::fromUtf8(c.text));
        ASSERT_EQ(url.has_value(), c.host != nullptr);
        if (url) {
            EXPECT_EQ(url->host(), QString::fromUtf8(c.host));
        }
    }
}

TEST(ConnectorRequests, ErrorMessageReadsMessageThenTheFirstError)
{
    const struct {
        const char* object;
        std::optional<QString> message;
    } cases[] = {
        {R"({"message":"Bad credentials","errors":[{"message":"other"}]})", "Bad credentials"},
        {R"({"message":5,"errors":[{"message":"hidden"}]})", std::nullopt},
        {R"({"errors":[{"message":"Field is invalid"},{"message":"second"}]})", "Field is invalid"},
        {R"({"errors":[]})", std::nullopt},
        {R"({"errors":[{"code":1}]})", std::nullopt},
        {R"({"errors":["text"]})", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.object);
        EXPECT_EQ(connectors::errorMessage(*Json::parse(c.object)), c.message);
    }
}

TEST(ConnectorRequests, RepliesReadOnlyWhatTheServiceWrote)
{
    // A 2xx reads as JSON when the body is an object or an array, else as text.
    EXPECT_EQ(std::get<QString>(connectors::readReply("ok")), "ok");
    EXPECT_EQ(std::get<QString>(connectors::readReply("12")), "12");
    EXPECT_TRUE(std::holds_alternative<nlohmann::json>(connectors::readReply("[1]")));
    EXPECT_EQ(messageOf([] { connectors::replyOf(ConnectorKind::linear, 200, R"({"errors":[{"message":"No access"}]})"); }),
              "Linear: No access");
    EXPECT_EQ(messageOf([] { connectors::replyOf(ConnectorKind::github, 422, R"({"message":"Validation Failed"})"); }),
              "GitHub answered 422: Validation Failed");
    EXPECT_EQ(messageOf([] { connectors::replyOf(ConnectorKind::slack, 500, "<html>"); }), "Slack answered 500.");

    // An issue number outside the signed range is no number, not a wrapped one.
    const struct {
        const char* body;
        std::optional<qint64> number;
    } cases[] = {
        {R"({"number":1347})", 1347},
        {R"({"number":-3})", -3},
        {R"({"number":9223372036854775807})", std::numeric_limits<qint64>::max()},
        {R"({"number":9223372036854775808})", std::nullopt},
        {R"({"number":18446744073709551615})", std::nullopt},
        {R"({"number":12.0})", std::nullopt},
        {R"({"number":"12"})", std::nullopt},
        {R"([{"number":12}])", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(connectors::integerAt(connectors::readReply(c.body), {"number"}), c.number);
    }
}

TEST(ConnectorRequests, RequireTestsKeysInOrderAndKeepsValuesUntrimmed)
{
    EXPECT_EQ(messageOf([] { connectors::require(std::nullopt, requiredKeys(ConnectorKind::notion)); }), "Not connected.");
    EXPECT_EQ(messageOf([] {
                  connectors::require(ConnectorClient::Values{{"token", "  \t"}, {"page", ""}}, requiredKeys(ConnectorKind::notion));
              }),
              "Missing token.");
    const ConnectorClient::Values values{{"token", " t "}, {"page", "p"}};
    EXPECT_EQ(connectors::require(values, requiredKeys(ConnectorKind::notion)), values);

    for (const QString& value : {QStringLiteral("a\nb"), QStringLiteral("a\rb"), QStringLiteral("a\u2028b"), QStringLiteral("a\x7f")}) {
        EXPECT_EQ(messageOf([&] { connectors::requireOneLine({{"token", value}}, "token"); }), "The token must be on one line.");
    }
    EXPECT_NO_THROW(connectors::requireOneLine({{"token", "secret_ünïcode"}}, "token"));
}

TEST(ConnectorRequests, CompletenessAndTrimmingForSaving)
{
    using Values = ConnectorClient::Values;
    EXPECT_TRUE(ConnectorClient::isComplete(ConnectorKind::webhook, Values{{"url", "https://x.test"}}));
    EXPECT_FALSE(ConnectorClient::isComplete(ConnectorKind::notion, Values{{"token", "t"}}));
    EXPECT_FALSE(ConnectorClient::isComplete(ConnectorKind::notion, Values{{"token", "\u00a0 "}, {"page", "p"}}));
    // Line breaks do not count as blank here; trimming for saving removes them.
    EXPECT_TRUE(ConnectorClient::isComplete(ConnectorKind::linear, Values{{"key", "\n"}, {"team", "ENG"}}));
    EXPECT_EQ(ConnectorClient::trimmedForSaving(Values{{"key", "\n"}, {"team", " eng\t"}, {"secret", ""}}),
              (Values{{"key", ""}, {"team", "eng"}, {"secret", ""}}));
}

TEST(ConnectorRequests, SignatureIsLowerCaseHexOfHmacSha256)
{
    // RFC 4231, test case 2.
    EXPECT_EQ(connectors::hexString(connectors::hmacSHA256("Jefe", "what do ya want for nothing?")),
              QStringLiteral("5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"));
    EXPECT_EQ(connectors::hexString(QByteArray::fromHex("00ff0a")), QStringLiteral("00ff0a"));
}

} // namespace
} // namespace tavrik
