// Dictation with the fake microphone, a scripted transcriber and a clock
// moved by hand. Background work runs inline; its results still come back
// through the event loop, as in the application, so a test decides when a
// pending start or transcription lands.
#include "speech/dictation/VoiceInput.h"

#include "platform/audio/AudioCaptureFake.h"
#include "speech/SpeechEngineFake.h"
#include "speech/dictation/DictationTranscriber.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>

namespace tavrik {
namespace {

using Phase = VoiceInput::Phase;

const QString kNothingHeard = QStringLiteral("Nothing was heard. Try again a little closer to the microphone.");

class VoiceInputTest : public ::testing::Test {
protected:
    VoiceInputTest()
    {
        VoiceInput::Services services;
        services.audio = m_microphone;
        services.clock = &m_clock;
        services.speechModelInstalled = [this] { return m_modelInstalled; };
        services.background = [](std::function<void()> work) { work(); };
        services.transcribe = [this](const std::vector<float>& samples) {
            m_heard.push_back(samples.size());
            VoiceInput::Transcript next = m_script.empty() ? VoiceInput::Transcript{} : m_script.front();
            if (!m_script.empty())
                m_script.pop_front();
            return next;
        };
        m_input = std::make_unique<VoiceInput>(std::move(services));
        m_input->onText = [this](const QString& text) { m_texts << text; };
    }

    // Lets results posted to the main thread arrive.
    static void settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    void startListening()
    {
        m_input->toggle();
        settle();
        ASSERT_EQ(m_input->phase(), Phase::Listening);
    }

    // Speech in microphone-sized blocks; false once the microphone is closed.
    bool speak(std::size_t samples)
    {
        while (samples > 0) {
            const std::size_t n = std::min(samples, AudioCapture::kFramesPerBuffer);
            const std::vector<float> block(n, 0.25f);
            if (!m_microphone->feed(AudioSource::Microphone, PcmBuffer::fromFloats(block, 16'000, 1)))
                return false;
            samples -= n;
        }
        return true;
    }

    std::shared_ptr<AudioCaptureFake> m_microphone = std::make_shared<AudioCaptureFake>();
    ManualClock m_clock;
    bool m_modelInstalled = true;
    std::deque<VoiceInput::Transcript> m_script;
    std::vector<std::size_t> m_heard; // samples per transcription
    QStringList m_texts;
    std::unique_ptr<VoiceInput> m_input;
};

TEST_F(VoiceInputTest, ListensUntilTheNextPressAndDeliversTheTrimmedText)
{
    m_script.push_back({QStringLiteral("  what did Anna say about the launch \n"), {}});
    m_input->toggle();
    EXPECT_EQ(m_input->phase(), Phase::Idle) << "idle until the microphone runs";
    settle();
    ASSERT_EQ(m_input->phase(), Phase::Listening);
    ASSERT_TRUE(speak(3 * 16'000));

    m_input->toggle();
    EXPECT_FALSE(m_microphone->isRunning(AudioSource::Microphone));
    EXPECT_EQ(m_input->phase(), Phase::Transcribing);
    m_input->toggle(); // ignored while transcribing
    settle();
    EXPECT_EQ(m_input->phase(), Phase::Idle);
    EXPECT_EQ(m_heard, std::vector<std::size_t>{3 * 16'000});
    EXPECT_EQ(m_texts, QStringList{u"what did Anna say about the launch"_qs});
    EXPECT_EQ(m_input->problem(), QString());
    EXPECT_EQ(m_microphone->startCount(), 1);
    EXPECT_EQ(m_clock.pendingTimerCount(), 0u) << "the time limit went with the stop";
}

TEST_F(VoiceInputTest, HalfASecondOrLessNeverReachesTheTranscriber)
{
    startListening();
    ASSERT_TRUE(speak(8'000));
    m_input->toggle();
    settle();
    EXPECT_EQ(m_input->phase(), Phase::Idle);
    EXPECT_TRUE(m_heard.empty());
    EXPECT_TRUE(m_texts.isEmpty());
    EXPECT_EQ(m_input->problem(), QString());
}

// Whatever does not give text ends in the one sentence, and idle.
TEST_F(VoiceInputTest, NoUsableTextEndsWithTheNothingHeardSentence)
{
    const struct {
        const char* name;
        VoiceInput::Transcript transcript;
    } cases[] = {
        {"empty", {}},
        {"only white space", {QStringLiteral(" \n\t "), {}}},
        {"the engine failed", {{}, QStringLiteral("out of memory")}},
        {"failed with partial text", {QStringLiteral("half"), QStringLiteral("interrupted")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_script = {c.transcript};
        startListening();
        ASSERT_TRUE(speak(16'000));
        m_input->toggle();
        settle();
        EXPECT_EQ(m_input->phase(), Phase::Idle);
        EXPECT_EQ(m_input->problem(), kNothingHeard);
        EXPECT_TRUE(m_texts.isEmpty());
    }
    // The next start clears the sentence left from before.
    m_input->toggle();
    EXPECT_EQ(m_input->problem(), QString());
}

TEST_F(VoiceInputTest, StartFailuresLeaveItIdleWithTheirSentence)
{
    m_modelInstalled = false;
    m_input->toggle();
    settle();
    EXPECT_EQ(m_input->phase(), Phase::Idle);
    EXPECT_EQ(m_input->problem(), u"Download the Meeting transcription model in Settings → Models to ask by voice."_qs);
    EXPECT_EQ(m_microphone->startCount(), 0) << "the microphone is not touched without a model";

    m_modelInstalled = true;
    m_microphone->setFailure(AudioSource::Microphone, QStringLiteral("No microphone is connected."));
    m_input->toggle();
    settle();
    EXPECT_EQ(m_input->phase(), Phase::Idle);
    EXPECT_EQ(m_input->problem(), u"The microphone could not start: No microphone is connected."_qs);
    EXPECT_EQ(m_clock.pendingTimerCount(), 0u);
}

TEST_F(VoiceInputTest, StopsItselfAfterSixtySecondsWithWhatWasHeard)
{
    m_script.push_back({QStringLiteral("a long question"), {}});
    startListening();
    ASSERT_TRUE(speak(61 * 16'000)); // the accumulator keeps about 60 s of it
    m_clock.advance(VoiceInput::kLimit - Clock::Duration(1));
    EXPECT_EQ(m_input->phase(), Phase::Listening);
    m_clock.advance(Clock::Duration(1));
    EXPECT_EQ(m_input->phase(), Phase::Transcribing);
    EXPECT_FALSE(speak(4096)) << "the microphone closed at the limit";
    settle();
    ASSERT_EQ(m_heard.size(), 1u);
    EXPECT_GE(m_heard[0], VoiceInput::kLimitSamples);
    EXPECT_LT(m_heard[0], VoiceInput::kLimitSamples + AudioCapture::kFramesPerBuffer);
    EXPECT_EQ(m_texts, QStringList{u"a long question"_qs});
}

TEST_F(VoiceInputTest, CancelWhileListeningDiscardsTheAudio)
{
    m_input->setProblem(QStringLiteral("left from before"));
    startListening();
    ASSERT_TRUE(speak(5 * 16'000));
    m_input->cancel();
    EXPECT_EQ(m_input->phase(), Phase::Idle);
    EXPECT_FALSE(m_microphone->isRunning(AudioSource::Microphone));
    m_clock.advance(VoiceInput::kLimit);
    settle();
    EXPECT_TRUE(m_heard.empty());
    EXPECT_TRUE(m_texts.isEmpty());
    EXPECT_EQ(m_input->problem(), QString()) << "cleared by the start, not by the cancel";
}

TEST_F(VoiceInputTest, PressesWhileTheMicrophoneIsStartingAreIgnored)
{
    m_input->toggle();
    m_input->toggle();
    m_input->toggle();
    settle();
    EXPECT_EQ(m_microphone->startCount(), 1);
    EXPECT_EQ(m_input->phase(), Phase::Listening);

    // A cancel in that time closes the microphone as soon as it has opened.
    m_input->cancel();
    m_input->toggle();
    m_input->cancel();
    settle();
    EXPECT_EQ(m_microphone->startCount(), 2);
    EXPECT_EQ(m_input->phase(), Phase::Idle);
    EXPECT_FALSE(m_microphone->isRunning(AudioSource::Microphone));
    m_clock.advance(VoiceInput::kLimit);
    EXPECT_EQ(m_input->phase(), Phase::Idle) << "no time limit was armed for it";
}

TEST_F(VoiceInputTest, ATranscriptionFinishingAfterANewerDictationStartedIsDropped)
{
    m_script = {{QStringLiteral("first question"), {}}, {QStringLiteral("second question"), {}}, {QStringLiteral("third"), {}}};

    // Cancelled while transcribing and nothing new started: still delivered.
    startListening();
    ASSERT_TRUE(speak(16'000));
    m_input->toggle();
    m_input->cancel();
    EXPECT_EQ(m_input->phase(), Phase::Idle);
    settle();
    EXPECT_EQ(m_texts, QStringList{u"first question"_qs});

    // Cancelled, and the user started speaking again before the text came.
    startListening();
    ASSERT_TRUE(speak(16'000));
    m_input->toggle();
    m_input->cancel();
    m_input->toggle();
    settle();
    EXPECT_EQ(m_texts, QStringList{u"first question"_qs});
    EXPECT_EQ(m_input->phase(), Phase::Listening) << "the newer dictation goes on";
    EXPECT_EQ(m_input->problem(), QString());

    ASSERT_TRUE(speak(16'000));
    m_input->toggle();
    settle();
    EXPECT_EQ(m_texts, (QStringList{u"first question"_qs, u"third"_qs}));
}

// The engine hears the quiet question lifted, picks the language itself,
// and what it makes up over silence never reaches the field.
TEST(DictationTranscriberTest, AsksUrgentlyInAnyLanguageAndDropsTheNoise)
{
    SpeechEngineFake engine;
    using Segment = SpeechEngine::Segment;
    engine.scriptTranscription(
        SpeechEngine::Result{QStringLiteral("de"),
                             {Segment{0, 1, QStringLiteral("Was hat Anna"), 0.1f}, Segment{1, 2, QString(), 0.0f},
                              Segment{2, 3, QStringLiteral("zum Start gesagt?"), 0.2f}, Segment{3, 4, QStringLiteral("amara.org"), 0.1f},
                              Segment{4, 5, QStringLiteral("music"), 0.9f}}});
    engine.scriptTranscription(std::nullopt);
    const VoiceInput::Transcriber transcribe = dictationTranscriber([&engine]() -> SpeechEngine& { return engine; });

    std::vector<float> quiet(16'000);
    for (std::size_t i = 0; i < quiet.size(); ++i)
        quiet[i] = 0.05f * std::sin(float(i) / 10.0f);
    const VoiceInput::Transcript heard = transcribe(quiet);
    EXPECT_EQ(heard.text, u"Was hat Anna zum Start gesagt?"_qs);
    EXPECT_TRUE(heard.error.isEmpty());

    const std::vector<SpeechEngineFake::TranscribeCall> calls = engine.transcribeCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(calls[0].urgent);
    EXPECT_FALSE(calls[0].language.has_value());
    float peak = 0;
    for (float sample : calls[0].samples)
        peak = std::max(peak, std::abs(sample));
    EXPECT_NEAR(peak, 0.5f, 0.01f) << "quiet speech is lifted before the engine hears it";

    EXPECT_EQ(transcribe(quiet).text, QString()) << "no result from the engine is nothing heard";
}

} // namespace
} // namespace tavrik
