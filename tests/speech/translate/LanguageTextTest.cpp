// The language and text helpers: the model-reply parser's line rules (CRLF
// replies included), the 80% language test, and the language menus' codes.
#include "speech/translate/LanguageText.h"

#include "platform/language/LanguageRecognizer.h"

#include <gtest/gtest.h>

namespace tavrik {
namespace {

TEST(ParseNumberedLinesTest, KeepsOnlyNumberedLinesWithText)
{
    const QString reply = QStringLiteral("1| word\n2|\n|3\na|b\n4|a|b\n+5|c\n-2|d");
    const QList<NumberedLine> expected{{1, QStringLiteral("word")}, {4, QStringLiteral("a|b")}, {5, QStringLiteral("c")},
                                       {-2, QStringLiteral("d")}};
    EXPECT_EQ(parseNumberedLines(reply), expected);
}

TEST(ParseNumberedLinesTest, LineCases)
{
    struct Case {
        const char* name;
        QString reply;
        QList<NumberedLine> expected;
    };
    const Case cases[] = {
        {"spaces around both fields", QStringLiteral("7 | word "), {{7, QStringLiteral("word")}}},
        {"tabs trimmed", QStringLiteral("\t3\t|\tdrei\t"), {{3, QStringLiteral("drei")}}},
        {"empty lines dropped", QStringLiteral("\n\n1| a\n\n"), {{1, QStringLiteral("a")}}},
        {"leading bars skipped", QStringLiteral("||2|b"), {{2, QStringLiteral("b")}}},
        {"number above 64 bits", QStringLiteral("9223372036854775808| x\n9223372036854775807| y"),
         {{9223372036854775807LL, QStringLiteral("y")}}},
        {"not a whole number", QStringLiteral("1.5| x\n1e3| y\n 12a| z\n+| w\n٣| v"), {}},
        {"repeated numbers kept in order", QStringLiteral("1| a\n1| b"), {{1, QStringLiteral("a")}, {1, QStringLiteral("b")}}},
        {"CRLF reply keeps its lines", QStringLiteral("1| eins\r\n2| zwei\r\n"), {{1, QStringLiteral("eins")}, {2, QStringLiteral("zwei")}}},
        {"carriage return alone stays in the text", QStringLiteral("1| a\rb"), {{1, QStringLiteral("a\rb")}}},
        {"a CR-only line is empty", QStringLiteral("\r\n1| a"), {{1, QStringLiteral("a")}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parseNumberedLines(c.reply), c.expected);
    }
}

TEST(LanguageMatchesTest, NeedsEightyPercentAndTheExactCode)
{
    struct Case {
        const char* name;
        std::optional<LanguageHypothesis> hypothesis;
        QString code;
        QString text;
        bool expected;
    };
    const Case cases[] = {
        {"empty text", LanguageHypothesis{QStringLiteral("en"), 1.0}, QStringLiteral("en"), QString(), false},
        {"no hypothesis", std::nullopt, QStringLiteral("en"), QStringLiteral("hello"), false},
        {"0.79", LanguageHypothesis{QStringLiteral("en"), 0.79}, QStringLiteral("en"), QStringLiteral("hello"), false},
        {"exactly 0.8", LanguageHypothesis{QStringLiteral("en"), 0.8}, QStringLiteral("en"), QStringLiteral("hello"), true},
        {"other language", LanguageHypothesis{QStringLiteral("de"), 0.99}, QStringLiteral("en"), QStringLiteral("hallo"), false},
        {"script suffix differs", LanguageHypothesis{QStringLiteral("zh-Hant"), 0.99}, QStringLiteral("zh"), QStringLiteral("你好"), false},
        {"letter case differs", LanguageHypothesis{QStringLiteral("EN"), 0.99}, QStringLiteral("en"), QStringLiteral("hello"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LanguageRecognizerFake recognizer;
        recognizer.hypothesis = c.hypothesis;
        EXPECT_EQ(languageMatches(recognizer, c.code, c.text), c.expected);
    }
}

TEST(PreferredLanguageCodesTest, UserLanguagesFirstThenTheFixedSetOnce)
{
    LanguageRecognizerFake recognizer;
    recognizer.preferred = {QStringLiteral("tr-TR"), QStringLiteral("en-GB")};
    EXPECT_EQ(preferredLanguageCodes(recognizer), (QStringList{"tr", "en", "de", "es", "fr"}));
    recognizer.preferred = {};
    EXPECT_EQ(preferredLanguageCodes(recognizer), (QStringList{"en", "tr", "de", "es", "fr"}));
    recognizer.preferred = {QStringLiteral("ja-JP"), QStringLiteral("de-AT"), QStringLiteral("de-DE")};
    EXPECT_EQ(preferredLanguageCodes(recognizer), (QStringList{"ja", "de", "en", "tr", "es", "fr"}));
}

} // namespace
} // namespace tavrik
