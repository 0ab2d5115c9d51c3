// Records asked of the chosen back end as JSON: what each back end is sent,
// how the object is cut out of the reply, and how it decodes.
#include "models/Summarizer.h"

#include "platform/language/LanguageRecognizer.h"
#include "platform/ondevice/OnDeviceModel.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tavrik {
namespace {

using Summarizer::SummaryJSON;

struct Sent {
    QString system;
    bool json = false;
    std::optional<QString> grammar;
};

class SummarizerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LocalModel::Backends b;
        b.onDevice = m_onDevice;
        b.installed = [](ModelPackage::Kind kind) -> std::optional<InstalledModel> {
            return InstalledModel{ModelPackage::forKind(kind), QStringLiteral("/models/chat.gguf")};
        };
        b.generate = [this](const QString&, const QString& system, const QString&, const std::optional<QString>& grammar, int, float) {
            m_sent = {system, grammar.has_value(), grammar};
            return std::optional<QString>(m_reply);
        };
        b.cloudComplete = [this](ModelBackend, const QString&, const QString& system, const QString&, bool json) {
            m_sent = {system, json, std::nullopt};
            return m_reply;
        };
        b.ollamaChat = [this](const QString&, const QString& system, const QString&, bool json) {
            m_sent = {system, json, std::nullopt};
            if (m_fails)
                throw std::runtime_error("refused");
            return m_reply;
        };
        b.cloudConfigured = [](ModelBackend) { return true; };
        b.background = [](std::function<void()>) {};
        m_model.setBackends(b);
    }

    std::optional<SummaryJSON> ask(ModelBackend backend)
    {
        LocalModel::Choice choice;
        choice.backend = backend;
        m_model.setChoice(choice);
        return Summarizer::respondJSON<SummaryJSON>(m_model, QStringLiteral("Summarise."), QStringLiteral("the meeting"),
                                                    QStringLiteral(R"({"title":"…","summary":"…"})"), &SummaryJSON::decode);
    }

    LocalModel m_model;
    std::shared_ptr<OnDeviceModelFake> m_onDevice = std::make_shared<OnDeviceModelFake>();
    QString m_reply;
    bool m_fails = false;
    Sent m_sent;
};

TEST_F(SummarizerTest, TheFirstObjectOfTheReplyDecodes)
{
    const struct {
        const char* reply;
        std::optional<SummaryJSON> expected;
    } table[] = {
        {R"(Sure! {"title":"Plan","summary":"We met."} Hope that helps.)", SummaryJSON{"Plan", "We met.", {}, {}, {}}},
        {R"({"title":"First","summary":"a"} {"title":"Second","summary":"b"})", SummaryJSON{"First", "a", {}, {}, {}}},
        {R"({"title":"Braces { and } and \"quotes\"","summary":"s","extra":1})",
         SummaryJSON{"Braces { and } and \"quotes\"", "s", {}, {}, {}}},
        {R"({"title":"T","summary":"S","decisions":["ship",""],"actionItems":null,"requests":[]})",
         SummaryJSON{"T", "S", QStringList{"ship", ""}, {}, QStringList{}}},
        {R"(no object at all)", std::nullopt},
        {R"({"summary":"no title"})", std::nullopt},
        {R"({"title":"T","summary":"S","decisions":"not a list"})", std::nullopt},
        {R"({"title":"cut short)", std::nullopt},
    };
    for (const auto& row : table) {
        m_reply = QString::fromUtf8(row.reply);
        EXPECT_EQ(ask(ModelBackend::openai), row.expected) << row.reply;
    }
}

TEST_F(SummarizerTest, EachBackEndIsAskedForJsonInItsOwnWay)
{
    m_reply = QStringLiteral(R"({"title":"T","summary":"S"})");
    m_onDevice->reply = m_reply;
    const QString jsonSystem =
        QStringLiteral("Summarise.\nRespond with a single JSON object shaped exactly like: {\"title\":\"…\",\"summary\":\"…\"}");
    const QString objectOnly = QStringLiteral(" Reply with the JSON object only.");

    ASSERT_TRUE(ask(ModelBackend::apple));
    EXPECT_EQ(m_onDevice->lastInstructions, jsonSystem + objectOnly);
    ASSERT_TRUE(ask(ModelBackend::anthropic));
    EXPECT_EQ(m_sent.system, jsonSystem + objectOnly);
    EXPECT_TRUE(m_sent.json);
    for (ModelBackend backend : {ModelBackend::openai, ModelBackend::ollama}) {
        ASSERT_TRUE(ask(backend));
        EXPECT_EQ(m_sent.system, jsonSystem) << qPrintable(rawValue(backend));
        EXPECT_TRUE(m_sent.json);
    }
    ASSERT_TRUE(ask(ModelBackend::builtIn));
    EXPECT_EQ(m_sent.system, jsonSystem);
    EXPECT_TRUE(m_sent.grammar) << "the engine samples under the JSON grammar";
}

TEST_F(SummarizerTest, AnOllamaReplyMarksTheServerReachableEvenWhenItDoesNotDecode)
{
    m_fails = true;
    EXPECT_FALSE(ask(ModelBackend::ollama));
    EXPECT_EQ(m_model.ollamaReachable(), LocalModel::OllamaReachability::unchecked) << "a failed call leaves the flag";

    m_fails = false;
    m_reply = QStringLiteral("I cannot do that.");
    EXPECT_FALSE(ask(ModelBackend::ollama));
    EXPECT_EQ(m_model.ollamaReachable(), LocalModel::OllamaReachability::reachable);
}

TEST_F(SummarizerTest, TheAnswerPromptNumbersTheMemoriesAndNamesTheAnswerLanguage)
{
    const QString bare = Summarizer::answerSystemPrompt(QString(), {}, QString());
    EXPECT_EQ(bare.size(), 263 + 344) << "both halves of the role text, character for character";
    EXPECT_TRUE(bare.contains(QStringLiteral("Always answer in . When the question")));
    EXPECT_EQ(
        Summarizer::answerSystemPrompt(QStringLiteral("Turkish"), {"likes tea", "lives in Izmir", "a designer"}, QStringLiteral(" RULES"))
            .section(QStringLiteral("never estimate your own."), 1),
        QStringLiteral("\nWhat you know about the user: likes tea; lives in Izmir; a designer RULES"));

    const QList<Summarizer::Memory> memories{{1, "Xcode", "main.c"}, {2, "Safari", "docs"}};
    EXPECT_EQ(Summarizer::answerUserPrompt(QStringLiteral("What?"), memories, std::nullopt),
              QStringLiteral("Memories:\n[1] (Xcode) main.c\n\n[2] (Safari) docs\n\n\nQuestion: What?"));
    EXPECT_EQ(Summarizer::answerUserPrompt(QStringLiteral("What?"), {}, QStringLiteral("- Facts")),
              QStringLiteral("Memories:\n\n\n- Facts\nQuestion: What?"));

    LanguageRecognizerFake recognizer;
    recognizer.hypothesis = LanguageHypothesis{QStringLiteral("tr"), 0.9};
    LocalModel::Choice choice;
    choice.backend = ModelBackend::anthropic;
    m_model.setChoice(choice);
    m_reply = QStringLiteral("Dün Xcode'da çalıştın [1].");
    EXPECT_EQ(Summarizer::answer(m_model, recognizer, QStringLiteral("Dün ne yaptım?"), memories, {}, std::nullopt), m_reply);
    EXPECT_TRUE(m_sent.system.contains(QStringLiteral("Always answer in Turkish. When")));

    choice.backend = ModelBackend::apple;
    m_onDevice->available = false;
    m_model.setChoice(choice);
    EXPECT_EQ(Summarizer::answer(m_model, recognizer, QStringLiteral("What?"), memories, {}, std::nullopt), std::nullopt);
    EXPECT_EQ(m_onDevice->requests, 0) << "no model is asked";
}

} // namespace
} // namespace tavrik
