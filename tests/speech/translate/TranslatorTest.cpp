// Translating a batch: which engine answers, what the model is asked, how its
// numbered reply maps back onto the lines, and the pairs left to download.
#include "speech/translate/Translator.h"

#include "models/LocalModel.h"
#include "platform/language/LanguageRecognizer.h"
#include "platform/language/LanguageRecognizerCld2.h"
#include "platform/translation/SystemTranslation.h"

#include <gtest/gtest.h>

namespace tavrik {
namespace {

using Texts = QList<std::optional<QString>>;

class TranslatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LocalModel::Backends backends;
        backends.cloudConfigured = [this](ModelBackend) { return m_modelAvailable; };
        backends.cloudComplete = [this](ModelBackend, const QString&, const QString& system, const QString& user, bool) {
            ++m_asked;
            m_system = system;
            m_user = user;
            return m_reply;
        };
        backends.background = [](std::function<void()>) {};
        m_model.setBackends(backends);
        LocalModel::Choice choice;
        choice.backend = ModelBackend::anthropic;
        m_model.setChoice(choice);
        m_recognizer.hypothesis = LanguageHypothesis{QStringLiteral("en"), 0.9};
    }

    Translator::Outcome translate(const QStringList& lines, const QString& target, const QStringList& context = {})
    {
        return Translator::translate({m_model, m_recognizer, m_onDevice}, lines, target, context);
    }

    LocalModel m_model;
    LanguageRecognizerFake m_recognizer;
    SystemTranslationFake m_onDevice;
    bool m_modelAvailable = true;
    QString m_reply;
    int m_asked = 0;
    QString m_system;
    QString m_user;
};

TEST_F(TranslatorTest, EmptyBatchAsksNobody)
{
    const Translator::Outcome outcome = translate({}, QStringLiteral("de"));
    EXPECT_EQ(outcome, (Translator::Outcome{{}, Translator::Engine::model}));
    EXPECT_EQ(m_asked, 0);
    EXPECT_EQ(m_onDevice.statusCalls, 0);
    EXPECT_TRUE(m_recognizer.lastText.isNull()) << "no detection either";
}

TEST_F(TranslatorTest, InstalledPairGoesOnDeviceAndTheBatchIsDetectedAsOneText)
{
    m_onDevice.pairStatus = false;
    m_onDevice.answer = Texts{QStringLiteral("Hallo"), std::nullopt};
    const Translator::Outcome outcome = translate({QStringLiteral("Hello"), QStringLiteral("world")}, QStringLiteral("de"));
    EXPECT_EQ(outcome, (Translator::Outcome{{QStringLiteral("Hallo"), std::nullopt}, Translator::Engine::apple}));
    EXPECT_EQ(m_recognizer.lastText, QStringLiteral("Hello world"));
    EXPECT_EQ(m_onDevice.lastPair, QStringLiteral("en>de"));
    EXPECT_EQ(m_asked, 0);

    m_onDevice.answer = std::nullopt; // the engine failed: the model takes over
    m_reply = QStringLiteral("1| Hallo\n2| Welt");
    EXPECT_EQ(translate({QStringLiteral("Hello"), QStringLiteral("world")}, QStringLiteral("de")).engine, Translator::Engine::model);
    EXPECT_EQ(m_asked, 1);
}

TEST_F(TranslatorTest, SourceEqualToTargetOrUnsureDetectionSkipsTheDevice)
{
    m_onDevice.pairStatus = false;
    m_recognizer.hypothesis = LanguageHypothesis{QStringLiteral("tr"), 0.95};
    EXPECT_EQ(translate({QStringLiteral("Merhaba")}, QStringLiteral("tr")).engine, Translator::Engine::model);
    m_recognizer.hypothesis = LanguageHypothesis{QStringLiteral("en"), 0.49};
    EXPECT_EQ(translate({QStringLiteral("Hello")}, QStringLiteral("tr")).engine, Translator::Engine::model);
    EXPECT_EQ(m_onDevice.statusCalls, 0);
}

TEST_F(TranslatorTest, SupportedButMissingPairIsNotedOnceAndTheModelTranslates)
{
    m_onDevice.pairStatus = true;
    m_recognizer.hypothesis = LanguageHypothesis{QStringLiteral("fr"), 0.9};
    Translator::removeMissingPair(QStringLiteral("fr>de"));
    m_reply = QStringLiteral("1| Hallo");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(translate({QStringLiteral("Bonjour")}, QStringLiteral("de")).engine, Translator::Engine::model);
    EXPECT_TRUE(Translator::missingPairs().contains(QStringLiteral("fr>de")));
    Translator::removeMissingPair(QStringLiteral("fr>de"));
    EXPECT_FALSE(Translator::missingPairs().contains(QStringLiteral("fr>de")));
}

TEST_F(TranslatorTest, ThisSystemHasNoOnDeviceTranslator)
{
    SystemTranslationUnavailable none;
    m_reply = QStringLiteral("1| Hallo");
    const Translator::Outcome outcome =
        Translator::translate({m_model, m_recognizer, none}, {QStringLiteral("Hello")}, QStringLiteral("de"), {});
    EXPECT_EQ(outcome, (Translator::Outcome{{QStringLiteral("Hallo")}, Translator::Engine::model}));
}

TEST_F(TranslatorTest, ModelReplyMapsOntoTheLines)
{
    struct Case {
        const char* name;
        QString reply;
        Texts expected;
    };
    const Case cases[] = {
        {"both lines", QStringLiteral("1| Guten Morgen\n2| Bis Montag"), {QStringLiteral("Guten Morgen"), QStringLiteral("Bis Montag")}},
        {"out of range", QStringLiteral("0| null\n3| drei\n-1| minus"), {std::nullopt, std::nullopt}},
        {"later entry wins", QStringLiteral("1| erst\n1| dann"), {QStringLiteral("dann"), std::nullopt}},
        {"source repeated in other case", QStringLiteral("1| GOOD MORNING\n2| Bis Montag"), {std::nullopt, QStringLiteral("Bis Montag")}},
        {"CRLF reply", QStringLiteral("1| Guten Morgen\r\n2| Bis Montag\r\n"), {QStringLiteral("Guten Morgen"), QStringLiteral("Bis Montag")}},
        {"no answer", QString(), {std::nullopt, std::nullopt}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_reply = c.reply;
        EXPECT_EQ(Translator::translateWithModel(m_model, {QStringLiteral("Good morning"), QStringLiteral("See you Monday")},
                                                 QStringLiteral("de"), {}),
                  c.expected);
    }
}

TEST_F(TranslatorTest, PromptNamesTheLanguageNumbersTheLinesAndCarriesThreeLinesOfContext)
{
    m_reply = QStringLiteral("1| x");
    translate({QStringLiteral("Hello"), QStringLiteral("Bye")}, QStringLiteral("de"),
              {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")});
    EXPECT_EQ(m_system, QStringLiteral("You are a professional interpreter. Translate every numbered line into German, keeping names, "
                                       "numbers, days and dates exactly as they are. Answer with one line per input line, each starting "
                                       "with the same number and \"| \", and nothing else."));
    EXPECT_EQ(m_user, QStringLiteral("Earlier in the conversation (context only, do not translate):\nb\nc\nd\n\nTranslate:\n1| Hello\n2| Bye"));

    translate({QStringLiteral("Hello")}, QStringLiteral("qx"));
    EXPECT_TRUE(m_system.contains(QStringLiteral("line into qx, keeping"))) << "a code without a name is written as itself";
    EXPECT_EQ(m_user, QStringLiteral("1| Hello"));
    translate({QStringLiteral("Hello")}, QStringLiteral("tr"));
    EXPECT_TRUE(m_system.contains(QStringLiteral("line into Turkish, keeping")));
}

TEST_F(TranslatorTest, WithoutAModelEveryLineStaysEmpty)
{
    m_modelAvailable = false;
    const Translator::Outcome outcome = translate({QStringLiteral("a"), QStringLiteral("b")}, QStringLiteral("de"));
    EXPECT_EQ(outcome, (Translator::Outcome{{std::nullopt, std::nullopt}, Translator::Engine::model}));
    EXPECT_EQ(m_asked, 0);
}

TEST(TranslatorDetectionTest, Cld2NamesAClearTextAndDoesNotGuessAnUnreliableOne)
{
    LanguageRecognizerCld2 cld2;
    EXPECT_EQ(Translator::detectLanguage(cld2, QStringLiteral("The committee will publish its quarterly report on the harbour budget "
                                                              "next week, after the members have reviewed the figures.")),
              QStringLiteral("en"));
    EXPECT_EQ(Translator::detectLanguage(cld2, QStringLiteral("ok")), std::nullopt);
    EXPECT_EQ(Translator::detectLanguage(cld2, QString()), std::nullopt);

    LanguageRecognizerFake fake;
    fake.hypothesis = LanguageHypothesis{QStringLiteral("zh-Hans"), 0.9};
    EXPECT_EQ(Translator::detectLanguage(fake, u"你好"), QStringLiteral("zh")) << "the locale's language code";
    fake.hypothesis = LanguageHypothesis{QStringLiteral("en"), 0.5};
    EXPECT_EQ(Translator::detectLanguage(fake, u"hi"), QStringLiteral("en"));
}

} // namespace
} // namespace tavrik
