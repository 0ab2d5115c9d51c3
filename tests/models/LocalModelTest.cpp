// The model choice and the one prompt entry, over fake back ends: what each
// choice calls, what it gives when a back end fails, when the local server
// is checked, and how the choice is named.
#include "models/LocalModel.h"

#include "models/JsonGrammar.h"
#include "platform/ondevice/OnDeviceModel.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tavrik {
namespace {

struct Calls {
    int generate = 0;
    QString modelPath, system, user;
    std::optional<QString> grammar;
    int maxTokens = 0;
    float temperature = 0;
    int cloud = 0;
    bool cloudJson = true;
    int ollamaChat = 0;
    int background = 0;
};

class LocalModelTest : public ::testing::Test {
protected:
    LocalModel::Backends backends()
    {
        LocalModel::Backends b;
        b.onDevice = onDevice;
        b.installed = [this](ModelPackage::Kind kind) -> std::optional<InstalledModel> {
            if (!chatInstalled || kind != ModelPackage::Kind::chat)
                return std::nullopt;
            return InstalledModel{ModelPackage::forKind(kind), QStringLiteral("/models/chat.gguf")};
        };
        b.generate = [this](const QString& path, const QString& system, const QString& user, const std::optional<QString>& grammar,
                            int maxTokens, float temperature) -> std::optional<QString> {
            ++calls.generate;
            calls.modelPath = path;
            calls.system = system;
            calls.user = user;
            calls.grammar = grammar;
            calls.maxTokens = maxTokens;
            calls.temperature = temperature;
            return QStringLiteral("engine answer");
        };
        b.cloudComplete = [this](ModelBackend provider, const QString& model, const QString&, const QString&, bool json) {
            ++calls.cloud;
            calls.cloudJson = json;
            if (cloudFails)
                throw std::runtime_error("401");
            return rawValue(provider) + QLatin1Char(':') + model;
        };
        b.cloudConfigured = [this](ModelBackend provider) { return provider == ModelBackend::anthropic; };
        b.ollamaChat = [this](const QString& model, const QString&, const QString&, bool) {
            ++calls.ollamaChat;
            if (ollamaFails)
                throw std::runtime_error("refused");
            return QStringLiteral("ollama:") + model;
        };
        b.ollamaModels = [this] {
            if (ollamaFails)
                throw std::runtime_error("refused");
            return ollamaModels;
        };
        b.background = [this](std::function<void()> work) {
            ++calls.background;
            work();
        };
        return b;
    }

    LocalModel::Choice chosen(ModelBackend backend)
    {
        LocalModel::Choice choice;
        choice.backend = backend;
        return choice;
    }

    std::shared_ptr<OnDeviceModelFake> onDevice = std::make_shared<OnDeviceModelFake>();
    bool chatInstalled = true;
    bool cloudFails = false;
    bool ollamaFails = false;
    QStringList ollamaModels{QStringLiteral("llama3.2")};
    Calls calls;
};

TEST_F(LocalModelTest, EachChoiceAnswersThroughItsBackEndOrGivesNothing)
{
    LocalModel model(backends());
    onDevice->reply = QStringLiteral(" on-device answer ");

    model.setChoice(chosen(ModelBackend::apple));
    EXPECT_EQ(model.respond(QStringLiteral("sys"), QStringLiteral("question")), QStringLiteral(" on-device answer ")) << "untrimmed";
    onDevice->available = false;
    EXPECT_EQ(model.respond(QStringLiteral("sys"), QStringLiteral("question")), std::nullopt);
    EXPECT_EQ(onDevice->requests, 1) << "an unavailable model is not asked";

    model.setChoice(chosen(ModelBackend::anthropic));
    EXPECT_EQ(model.respond(QStringLiteral("sys"), QStringLiteral("q")), QStringLiteral("anthropic:claude-sonnet-5"));
    EXPECT_FALSE(calls.cloudJson);
    model.setChoice(chosen(ModelBackend::openai));
    EXPECT_EQ(model.respond(QStringLiteral("sys"), QStringLiteral("q")), QStringLiteral("openai:gpt-5"));
    cloudFails = true;
    EXPECT_EQ(model.respond(QStringLiteral("sys"), QStringLiteral("q")), std::nullopt);

    model.setChoice(chosen(ModelBackend::builtIn));
    chatInstalled = false;
    EXPECT_EQ(model.respond(QStringLiteral("sys"), QStringLiteral("q")), std::nullopt);
    EXPECT_EQ(calls.generate, 0) << "no answer model: the engine is not touched";
}

TEST_F(LocalModelTest, BuiltInEngineGetsTheMarkerLimitsAndGrammar)
{
    LocalModel model(backends());
    model.setChoice(chosen(ModelBackend::builtIn));

    EXPECT_EQ(model.respond(QStringLiteral("sys"), QStringLiteral("Already says\n/no_think")), QStringLiteral("engine answer"));
    EXPECT_EQ(calls.modelPath, QStringLiteral("/models/chat.gguf"));
    EXPECT_EQ(calls.system, QStringLiteral("sys"));
    EXPECT_EQ(calls.user, QStringLiteral("Already says\n/no_think\n/no_think")) << "appended once more";
    EXPECT_EQ(calls.grammar, std::nullopt);
    EXPECT_EQ(calls.maxTokens, 900);
    EXPECT_FLOAT_EQ(calls.temperature, 0.2f);

    model.generateBuiltIn(QStringLiteral("sys"), QStringLiteral("q"), true);
    EXPECT_EQ(calls.grammar, QString::fromUtf8(kJsonGrammar));
    EXPECT_EQ(calls.maxTokens, 1100);
}

TEST_F(LocalModelTest, TheJsonGrammarIsExactlySevenRules)
{
    const QStringList lines = QString::fromUtf8(kJsonGrammar).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 7) << "no line feed after the last rule";
    EXPECT_EQ(lines[0], QStringLiteral("root   ::= object"));
    EXPECT_TRUE(lines[4].startsWith(QStringLiteral(R"(string ::= "\"" ( [^"\\\x7F\x00-\x1F] | "\\")")));
    EXPECT_TRUE(lines[5].endsWith(QStringLiteral(R"(([eE] [-+]? [0-9] [1-9]{0,15})? ws)")));
    EXPECT_EQ(lines[6], QStringLiteral(R"(ws ::= | " " | "\n" [ \t]{0,20})"));
}

TEST_F(LocalModelTest, TheLocalServerIsCheckedOnlyWhenAChangedChoiceNamesIt)
{
    LocalModel model(backends());
    LocalModel::Choice ollama = chosen(ModelBackend::ollama);
    EXPECT_EQ(model.ollamaReachable(), LocalModel::OllamaReachability::unchecked);

    const struct {
        LocalModel::Choice choice;
        int checksAfter;
    } steps[] = {
        {chosen(ModelBackend::anthropic), 0},
        {chosen(ModelBackend::builtIn), 0},
        {ollama, 1},
        {ollama, 1}, // unchanged
        {[&] {
             LocalModel::Choice other = ollama;
             other.ollamaModel = QStringLiteral("qwen3");
             return other;
         }(),
         2},
        {chosen(ModelBackend::apple), 2},
    };
    for (const auto& step : steps) {
        model.setChoice(step.choice);
        EXPECT_EQ(calls.background, step.checksAfter) << qPrintable(rawValue(step.choice.backend));
    }
    EXPECT_EQ(model.ollamaReachable(), LocalModel::OllamaReachability::reachable);

    ollamaModels.clear();
    model.checkOllama();
    EXPECT_EQ(model.ollamaReachable(), LocalModel::OllamaReachability::unreachable) << "an empty list counts as unreachable";
}

TEST_F(LocalModelTest, LocalServerAvailabilityFollowsItsReplies)
{
    LocalModel model(backends());
    LocalModel::Backends noCheck = backends();
    noCheck.background = [](std::function<void()>) {}; // the first check has not finished
    model.setBackends(noCheck);
    model.setChoice(chosen(ModelBackend::ollama));
    EXPECT_FALSE(model.isAvailable());
    EXPECT_EQ(model.displayName(), QStringLiteral("Ollama · llama3.2"));

    EXPECT_EQ(model.respond(QStringLiteral("sys"), QStringLiteral("q")), QStringLiteral("ollama:llama3.2"));
    EXPECT_TRUE(model.isAvailable()) << "a reply marks the server reachable";
    ollamaFails = true;
    EXPECT_EQ(model.respond(QStringLiteral("sys"), QStringLiteral("q")), std::nullopt);
    EXPECT_TRUE(model.isAvailable()) << "a failing reply leaves the flag";
}

TEST_F(LocalModelTest, AvailabilityAndNamesOfEachChoice)
{
    LocalModel model(backends());
    LocalModel::Choice emptyId = chosen(ModelBackend::anthropic);
    emptyId.anthropicModel.clear();
    const struct {
        LocalModel::Choice choice;
        bool available;
        const char* name;
    } table[] = {
        {chosen(ModelBackend::apple), true, "System model"},
        {chosen(ModelBackend::builtIn), true, "Tavrik model"},
        {chosen(ModelBackend::anthropic), true, "Claude · claude-sonnet-5"},
        {emptyId, true, "Claude · "},
        {chosen(ModelBackend::openai), false, "OpenAI · gpt-5"}, // no key stored
    };
    for (const auto& row : table) {
        model.setChoice(row.choice);
        EXPECT_EQ(model.isAvailable(), row.available) << row.name;
        EXPECT_EQ(model.displayName(), QString::fromUtf8(row.name));
    }
    EXPECT_FALSE(OnDeviceModelNone().isAvailable()) << "this platform has no model of its own";
    EXPECT_EQ(modelBackendFromRaw(QStringLiteral("builtIn")), ModelBackend::builtIn);
    EXPECT_EQ(modelBackendFromRaw(QStringLiteral("builtin")), std::nullopt);
}

} // namespace
} // namespace tavrik
