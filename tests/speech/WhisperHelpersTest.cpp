#include "speech/WhisperHelpers.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tavrik;

namespace {

struct BoostCase {
    const char* name;
    float peak;
    float gain; // 1: unchanged
};

class BoostQuietAudioTest : public testing::TestWithParam<BoostCase> {};

TEST_P(BoostQuietAudioTest, RaisesThePeakTowardsHalfByAtMostTwentyFold)
{
    const BoostCase c = GetParam();
    // The peak is negative in one sample so a signed maximum would miss it.
    const std::vector<float> input{c.peak / 2, -c.peak, 0.0f, c.peak / 4};
    const std::vector<float> output = boostQuietAudio(input);
    ASSERT_EQ(output.size(), input.size());
    for (std::size_t i = 0; i < input.size(); ++i)
        EXPECT_FLOAT_EQ(output[i], input[i] * c.gain) << i;
}

INSTANTIATE_TEST_SUITE_P(Peaks, BoostQuietAudioTest,
                         testing::Values(BoostCase{"quiet", 0.01f, 20.0f}, BoostCase{"capped", 0.02f, 20.0f},
                                         BoostCase{"moderate", 0.1f, 5.0f}, BoostCase{"loud", 0.3f, 1.0f},
                                         BoostCase{"atQuarter", 0.25f, 1.0f}, BoostCase{"nearSilence", 0.0004f, 1.0f},
                                         BoostCase{"silence", 0.0f, 1.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BoostQuietAudio, LeavesEmptyInputEmpty)
{
    EXPECT_TRUE(boostQuietAudio({}).empty());
}

struct NoiseCase {
    const char* text;
    float noSpeech;
    bool noise;
};

class WhisperNoiseTest : public testing::TestWithParam<NoiseCase> {};

TEST_P(WhisperNoiseTest, DropsMadeUpPhrasesAndSilence)
{
    const NoiseCase c = GetParam();
    EXPECT_EQ(isWhisperNoise(QString::fromUtf8(c.text), c.noSpeech), c.noise) << c.text;
}

// "you " then twelve thumbs with a skin tone: 16 user-perceived characters
// but 52 UTF-16 units.
const char* const kShortInGraphemes = "you \xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"
                                      "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"
                                      "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"
                                      "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD";

INSTANTIATE_TEST_SUITE_P(
    Texts, WhisperNoiseTest,
    testing::Values(NoiseCase{"Thank you.", 0.1f, true}, NoiseCase{"  THANKS FOR WATCHING!  ", 0.0f, true},
                    NoiseCase{"...", 0.0f, true}, NoiseCase{"", 0.0f, true},
                    NoiseCase{"Let us start", 0.7f, true}, NoiseCase{"Let us start", 0.5f, false},
                    NoiseCase{"Let us start", 0.6f, false},
                    // a stock phrase opening a text under 40 characters
                    NoiseCase{"you know what I mean", 0.0f, true},
                    NoiseCase{"Thank you all for joining, let us get started with the agenda", 0.0f, false},
                    NoiseCase{"Subtitles by the Amara.org community", 0.0f, true},
                    NoiseCase{"amara.org", 0.0f, true}, NoiseCase{"Altyazı M.K.", 0.0f, true},
                    NoiseCase{"İzlediğiniz için teşekkürler", 0.0f, true},
                    // the phrase must be a whole word at the start
                    NoiseCase{"youth group tonight", 0.0f, false}, NoiseCase{"bye-bye", 0.0f, false},
                    // line breaks are not trimmed away
                    NoiseCase{"you\n", 0.0f, false},
                    // counted in user-perceived characters, not code units
                    NoiseCase{kShortInGraphemes, 0.0f, true}));

TEST(PreferredLanguageCode, TakesTheFirstPreferredLanguage)
{
    const struct {
        QStringList preferred;
        const char* code;
    } cases[] = {
        {{}, "en"},
        {{QStringLiteral("de-DE"), QStringLiteral("en-US")}, "de"},
        {{QStringLiteral("pt-BR")}, "pt"},
        {{QStringLiteral("tr")}, "tr"},
        {{QStringLiteral("C")}, "en"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.preferred.join(u',').toStdString());
        EXPECT_EQ(preferredLanguageCode(c.preferred), QLatin1String(c.code));
    }
}

TEST(WhisperSpokenLanguage, ReadsWritesAndRemovesTheSetting)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("settings.ini"));
    QSettings store(file, QSettings::IniFormat);

    WhisperSpokenLanguage language(store);
    EXPECT_EQ(language.value(), std::nullopt);

    language.setValue(QStringLiteral("tr"));
    EXPECT_EQ(language.value(), QStringLiteral("tr"));
    {
        QSettings reread(file, QSettings::IniFormat);
        EXPECT_EQ(WhisperSpokenLanguage(reread).value(), QStringLiteral("tr"));
    }

    language.setValue(std::nullopt);
    EXPECT_EQ(language.value(), std::nullopt);
    QSettings reread(file, QSettings::IniFormat);
    EXPECT_FALSE(reread.contains(QStringLiteral("meetingSpokenLanguage")));
}

} // namespace
