// The language name prompts use to say which language to write in: the
// recognizer's hypothesis when it is confident, else the user's preferred
// language, else English.
#include "models/Summarizer.h"

#include "platform/language/LanguageRecognizerCld2.h"

#include <gtest/gtest.h>

namespace tavrik {
namespace {

struct NameCase {
    const char* label;
    std::optional<LanguageHypothesis> hypothesis;
    QStringList preferred;
    const char* name;
};

TEST(LanguageNameTest, ConfidentHypothesisElsePreferredLanguageElseEnglish)
{
    const NameCase cases[] = {
        {"confident Turkish", LanguageHypothesis{u"tr"_qs, 0.95}, {u"en-US"_qs}, "Turkish"},
        {"confident German", LanguageHypothesis{u"de"_qs, 0.71}, {}, "German"},
        {"script suffix is dropped", LanguageHypothesis{u"zh-Hant"_qs, 0.9}, {u"en-US"_qs}, "Chinese"},
        {"exactly 0.7 is not enough", LanguageHypothesis{u"de"_qs, 0.7}, {u"tr-TR"_qs, u"en-US"_qs}, "Turkish"},
        {"no hypothesis takes the first preferred", std::nullopt, {u"fr_FR"_qs, u"en-US"_qs}, "French"},
        {"no preferred languages", std::nullopt, {}, "English"},
        {"an unknown code", LanguageHypothesis{u"xx"_qs, 0.99}, {u"tr-TR"_qs}, "English"},
        {"an unnamed preferred language", std::nullopt, {u"-x"_qs}, "English"},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.label);
        LanguageRecognizerFake recognizer;
        recognizer.hypothesis = c.hypothesis;
        recognizer.preferred = c.preferred;
        EXPECT_EQ(Summarizer::languageName(recognizer, u"some text"), QString::fromLatin1(c.name));
        EXPECT_EQ(recognizer.lastText, u"some text"_qs);
    }
}

TEST(LanguageNameTest, RealRecognizerNamesParagraphsAndFallsBackOnShortText)
{
    struct Cld2Preferred final : LanguageRecognizer {
        std::optional<LanguageHypothesis> dominantLanguage(QStringView text) override { return real.dominantLanguage(text); }
        QStringList preferredLanguages() override { return {u"de-DE"_qs}; }
        LanguageRecognizerCld2 real;
    } recognizer;

    EXPECT_EQ(Summarizer::languageName(recognizer,
                                       u"Dün akşam toplantıda yeni sürümün ne zaman yayınlanacağını konuştuk ve "
                                       u"herkes görevlerini üstlendi. Yarın sabah ilk iş olarak testleri bitireceğiz."),
              u"Turkish"_qs);
    EXPECT_EQ(Summarizer::languageName(recognizer,
                                       u"Yesterday evening we talked about when the new release will ship and "
                                       u"everybody took on their tasks. Tomorrow morning we finish the tests first."),
              u"English"_qs);
    EXPECT_EQ(Summarizer::languageName(recognizer, u""), u"German"_qs);
    EXPECT_EQ(Summarizer::languageName(recognizer, u"ok"), u"German"_qs);
    EXPECT_EQ(recognizer.real.dominantLanguage(u"12:30 — 42%"), std::nullopt);
}

} // namespace
} // namespace tavrik
