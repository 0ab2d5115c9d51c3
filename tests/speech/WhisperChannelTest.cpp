// The channel over the built-in engine, driven by a scripted engine, a
// hand-moved clock, a runner whose tasks the test runs itself and a real
// encrypted store.
#include "speech/WhisperChannel.h"

#include "common/Clock.h"
#include "database/Database.h"
#include "database/DatabaseTestSupport.h"
#include "database/MeetingStore.h"
#include "database/Records.h"
#include "meetings/TranscriptionChannel.h"
#include "meetings/audio/MeetingAudioWriter.h"
#include "speech/SpeechEngineFake.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <future>
#include <mutex>
#include <random>
#include <thread>

namespace tavrik {
namespace {

using namespace std::chrono_literals;
using Segment = SpeechEngine::Segment;

constexpr std::size_t kBuffer = 1'600; // 0.1 s

// Holds the channel's work until the test runs it, in order.
class ManualRunner {
public:
    WhisperChannel::Runner runner()
    {
        return [this](std::function<void()> work, bool urgent) {
            std::lock_guard lock(m_mutex);
            m_tasks.push_back(std::move(work));
            m_urgent.push_back(urgent);
        };
    }
    std::size_t pending() const
    {
        std::lock_guard lock(m_mutex);
        return m_tasks.size();
    }
    bool runNext()
    {
        std::function<void()> task;
        {
            std::lock_guard lock(m_mutex);
            if (m_tasks.empty())
                return false;
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        task();
        return true;
    }
    void runAll()
    {
        while (runNext()) {}
    }
    std::vector<bool> urgency() const
    {
        std::lock_guard lock(m_mutex);
        return m_urgent;
    }

private:
    mutable std::mutex m_mutex;
    std::deque<std::function<void()>> m_tasks;
    std::vector<bool> m_urgent;
};

// Stands in for the speech subsystem's speaker features: hands out the
// scripted speakers in order (an empty line list when the script is out).
class ScriptedSeparation final : public SpeakerSeparation {
public:
    explicit ScriptedSeparation(std::vector<int> speakers, std::vector<double>* seenLengths)
        : m_speakers(speakers.begin(), speakers.end())
        , m_seenLengths(seenLengths)
    {
    }
    std::vector<Line> divide(const std::vector<SpeechRecognizer::Segment>& words, const std::vector<float>&) override
    {
        m_seenLengths->push_back(words.at(0).duration);
        if (m_speakers.empty())
            return {};
        const int speaker = m_speakers.front();
        m_speakers.pop_front();
        return {{words[0].timestamp, words[0].timestamp + words[0].duration, speaker, words[0].substring}};
    }

private:
    std::deque<int> m_speakers;
    std::vector<double>* m_seenLengths;
};

SpeakerSeparationFactory separation(std::vector<int> speakers, std::vector<double>* seenLengths)
{
    return [speakers, seenLengths](std::int64_t, const std::shared_ptr<Database>&) {
        return std::make_unique<ScriptedSeparation>(speakers, seenLengths);
    };
}

SpeechEngine::Result result(const QString& language, std::vector<Segment> segments)
{
    return {language, std::move(segments)};
}

class WhisperChannelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_db = std::make_shared<Database>(m_dir.filePath(QStringLiteral("tavrik.sqlite")), testing::randomKey());
        m_meetingID = m_db->meetings().insertMeeting(m_start, QStringLiteral("en-US"));
    }

    WhisperChannel::Options options(const QString& name, bool live = true)
    {
        WhisperChannel::Options o;
        o.name = name;
        o.meetingID = m_meetingID;
        o.database = m_db;
        o.live = live;
        o.start = m_start;
        o.engine = m_engine;
        o.clock = &m_clock;
        o.runner = m_runner.runner();
        o.spokenLanguage = [this] {
            std::lock_guard lock(m_mutex);
            return m_spoken;
        };
        o.livePreview = [this] {
            std::lock_guard lock(m_mutex);
            return m_preview;
        };
        o.preferredLanguage = [] { return QStringLiteral("en"); };
        return o;
    }

    std::shared_ptr<WhisperChannel> make(WhisperChannel::Options o)
    {
        auto channel = WhisperChannel::make(std::move(o));
        channel->setOnSegment([this](const QString& text) {
            std::lock_guard lock(m_mutex);
            m_segments << text;
        });
        channel->setOnPartial([this](const std::optional<QString>& text) {
            std::lock_guard lock(m_mutex);
            m_partials.push_back(text);
        });
        return channel;
    }
    std::shared_ptr<WhisperChannel> make(const QString& name = QStringLiteral("you"), bool live = true)
    {
        return make(options(name, live));
    }

    // Feeds samples in buffers of 0.1 s.
    static void feed(WhisperChannel& channel, const std::vector<float>& samples)
    {
        for (std::size_t at = 0; at < samples.size(); at += kBuffer) {
            const std::size_t n = std::min(kBuffer, samples.size() - at);
            channel.append(PcmBuffer::fromFloats(std::span(samples).subspan(at, n), 16'000, 1));
        }
    }
    static std::vector<float> level(double seconds, float value) { return std::vector<float>(std::size_t(seconds * 16'000), value); }
    static std::vector<float> join(std::initializer_list<std::vector<float>> parts)
    {
        std::vector<float> all;
        for (const auto& part : parts)
            all.insert(all.end(), part.begin(), part.end());
        return all;
    }
    // 8 s of speech and 0.5 s of near silence: one pause cut of 132,400 samples.
    static std::vector<float> sentence(float loudness = 0.5f) { return join({level(8, loudness), level(0.5, 0.0005f)}); }

    std::vector<std::size_t> chunkSizes() const
    {
        std::vector<std::size_t> sizes;
        for (const auto& call : m_engine->transcribeCalls())
            sizes.push_back(call.samples.size());
        return sizes;
    }
    QList<TranscriptSegment> lines() { return m_db->meetings().transcript(m_meetingID); }
    QDateTime at(double seconds) const { return m_start.addMSecs(std::llround(seconds * 1000)); }

    QTemporaryDir m_dir;
    ManualClock m_clock;
    const QDateTime m_start = QDateTime::fromMSecsSinceEpoch(1'765'000'000'000, Qt::UTC);
    std::shared_ptr<Database> m_db;
    std::int64_t m_meetingID = 0;
    std::shared_ptr<SpeechEngineFake> m_engine = std::make_shared<SpeechEngineFake>();
    ManualRunner m_runner;

    std::mutex m_mutex;
    std::optional<QString> m_spoken = QStringLiteral("en");
    bool m_preview = false;
    QStringList m_segments;
    std::vector<std::optional<QString>> m_partials;
};

// ---- Cutting ---------------------------------------------------------------

struct CutCase {
    const char* what;
    bool live;
    std::vector<float> audio;
    std::vector<std::size_t> sentToEngine; // chunk sizes, in order
    int silentChunks;
};

TEST_F(WhisperChannelTest, CutsChunksAtPausesAndLimits)
{
    // 12 s of speech with its quietest 0.2 s at 10.0 s.
    std::vector<float> dipAtTen = level(12, 0.5f);
    std::fill(dipAtTen.begin() + 160'000, dipAtTen.begin() + 163'200, 0.0f);
    // 24 s of an import with its quietest 0.2 s at 20.0 s, and an 8.5 s pause
    // that a live channel would have cut at.
    std::vector<float> importDip = join({level(8, 0.5f), level(0.5, 0.0005f), level(15.5, 0.5f)});
    std::fill(importDip.begin() + 320'000, importDip.begin() + 323'200, 0.01f);

    const CutCase cases[] = {
        {"a pause cuts 0.225 s before the end as soon as the last 0.45 s are quiet", true, sentence(), {132'400}, 0},
        {"twelve seconds without a pause cut at the quietest window", true, dipAtTen, {161'600}, 0},
        {"six seconds without a loud buffer go as one silent chunk", true, level(6, 0.005f), {}, 1},
        {"imports cut at up to 24 s and never at a pause", false, importDip, {321'600}, 0},
    };
    for (const CutCase& c : cases) {
        SCOPED_TRACE(c.what);
        m_engine = std::make_shared<SpeechEngineFake>();
        auto channel = make(QStringLiteral("you"), c.live);
        feed(*channel, c.audio);
        m_runner.runAll();
        EXPECT_EQ(chunkSizes(), c.sentToEngine);
        EXPECT_EQ(channel->diagnostics().contains(QStringLiteral("(%1 silent)").arg(c.silentChunks)), true)
            << channel->diagnostics().toStdString();
    }
}

TEST_F(WhisperChannelTest, PauseCutWaitsForTheWholeQuietWindow)
{
    auto channel = make();
    const std::vector<float> audio = sentence();
    // 8 s and four quiet buffers: 800 loud samples are still in the window.
    feed(*channel, std::vector<float>(audio.begin(), audio.begin() + 128'000 + 4 * kBuffer));
    EXPECT_EQ(channel->inFlight(), 0);
    feed(*channel, std::vector<float>(audio.begin() + 128'000 + 4 * kBuffer, audio.end()));
    EXPECT_EQ(channel->inFlight(), 1);
    m_runner.runAll();
    EXPECT_EQ(channel->inFlight(), 0);
}

// The live cutting as it was computed before levels were read in place and in
// lanes: every level a one-by-one sum over a copy. Gives what the engine
// should get (each chunk as boosted) and the number of silent chunks.
struct SequentialCuts {
    std::vector<std::vector<float>> sent;
    int silent = 0;
};

SequentialCuts cutSequentially(const std::vector<std::vector<float>>& buffers)
{
    const auto rms = [](const std::vector<float>& samples) {
        if (samples.empty())
            return 0.0f;
        double sum = 0;
        for (const float s : samples)
            sum += double(s) * s;
        return float(std::sqrt(sum / double(samples.size())));
    };
    const auto peak = [](const std::vector<float>& samples) {
        float loudest = 0;
        for (const float s : samples)
            loudest = std::max(loudest, std::fabs(s));
        return loudest;
    };
    SequentialCuts cuts;
    std::vector<float> audio;
    float speechLevel = 0;
    bool heard = false;
    const auto cut = [&](std::size_t count) {
        std::vector<float> chunk(audio.begin(), audio.begin() + std::ptrdiff_t(std::min(count, audio.size())));
        audio.erase(audio.begin(), audio.begin() + std::ptrdiff_t(chunk.size()));
        const float loudest = peak(chunk);
        if (chunk.size() < 8'000 || loudest < 0.01f) {
            ++cuts.silent;
        } else {
            if (loudest > 0.0005f && loudest < 0.25f) {
                const float gain = std::min(0.5f / loudest, 20.0f);
                for (float& sample : chunk)
                    sample *= gain;
            }
            cuts.sent.push_back(std::move(chunk));
        }
        speechLevel = 0;
        heard = false;
    };
    const auto tail = [&](std::size_t from, std::size_t n) {
        return std::vector<float>(audio.begin() + std::ptrdiff_t(from), audio.begin() + std::ptrdiff_t(std::min(from + n, audio.size())));
    };
    for (const std::vector<float>& buffer : buffers) {
        const bool loud = hasSound(PcmBuffer::fromFloats(buffer, 16'000, 1));
        const std::size_t before = audio.size();
        audio.insert(audio.end(), buffer.begin(), buffer.end());
        const std::size_t n = audio.size();
        const std::size_t added = std::max<std::size_t>(n - before, 1);
        speechLevel = std::max(speechLevel, n == 0 ? 0.0f : rms(tail(n - std::min(added, n), added)));
        heard = heard || loud;
        if (n >= 192'000)
            cut(WhisperChannel::quietCut(tail(0, 192'000), 8, 12));
        else if (heard && n >= 40'000 && rms(tail(n - 7'200, 7'200)) < std::max(0.2f * speechLevel, 0.0016f))
            cut(n - 3'600);
        else if (!heard && n >= 96'000)
            cut(n);
    }
    return cuts;
}

// Where the channel cuts and what it hands the engine stay what the one-by-one
// levels gave, over speech, silence, their mixes and pauses near the threshold,
// in buffers that do not line up with the pause window.
TEST_F(WhisperChannelTest, CutsWhereTheSequentialLevelsCut)
{
    std::mt19937 random(5);
    std::normal_distribution<float> noise(0.0f, 1.0f);
    // Voiced, with a varying loudness, as a sum of tones and noise.
    const auto speech = [&](double seconds, float loudness) {
        std::vector<float> samples(std::size_t(seconds * 16'000));
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = loudness * (0.6f * std::sin(0.09f * float(i)) + 0.3f * std::sin(0.013f * float(i)) + 0.1f * noise(random));
        return samples;
    };
    const auto hiss = [&](double seconds, float loudness) {
        std::vector<float> samples(std::size_t(seconds * 16'000));
        for (float& sample : samples)
            sample = loudness * noise(random);
        return samples;
    };
    const struct {
        const char* what;
        std::vector<float> audio;
        std::size_t bufferSize;
    } cases[] = {
        {"silence", level(20, 0.0f), kBuffer},
        {"hiss below a loud buffer", hiss(15, 0.002f), kBuffer},
        {"speech with pauses", join({speech(4, 0.5f), hiss(0.6, 0.0004f), speech(7, 0.3f), hiss(1, 0.001f), speech(3, 0.5f)}), kBuffer},
        {"quiet speech that is raised", join({speech(5, 0.05f), hiss(0.7, 0.0003f), speech(6, 0.02f), hiss(0.7, 0.0002f)}), 1'000},
        {"pauses just under and over the threshold",
         join({speech(3, 0.5f), hiss(0.6, 0.083f), speech(3, 0.5f), hiss(0.6, 0.078f), speech(3, 0.5f)}), 441},
        {"speech without a pause up to the limit", speech(30, 0.4f), 2'048},
        {"speech then a long silence", join({speech(3, 0.4f), level(9, 0.0f), speech(1, 0.4f)}), 3'200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::vector<float>> buffers;
        for (std::size_t at = 0; at < c.audio.size(); at += c.bufferSize)
            buffers.emplace_back(c.audio.begin() + std::ptrdiff_t(at),
                                 c.audio.begin() + std::ptrdiff_t(std::min(at + c.bufferSize, c.audio.size())));
        const SequentialCuts expected = cutSequentially(buffers);

        m_engine = std::make_shared<SpeechEngineFake>();
        auto channel = make();
        for (const std::vector<float>& buffer : buffers)
            channel->append(PcmBuffer::fromFloats(buffer, 16'000, 1));
        m_runner.runAll();
        std::vector<std::vector<float>> sent;
        for (const auto& call : m_engine->transcribeCalls())
            sent.push_back(call.samples);
        EXPECT_EQ(sent.size(), expected.sent.size());
        EXPECT_TRUE(sent == expected.sent);
        EXPECT_TRUE(channel->diagnostics().contains(QStringLiteral("(%1 silent)").arg(expected.silent)))
            << channel->diagnostics().toStdString();
    }
}

// ---- Committing ------------------------------------------------------------

TEST_F(WhisperChannelTest, StoresKeptSegmentsDatedInsideTheMeeting)
{
    m_engine->scriptTranscription(result(QStringLiteral("de"),
                                         {
                                             {0.0, 1.0, QStringLiteral("Hallo zusammen"), 0.1f},
                                             {1.2, 1.4, QStringLiteral("ja"), 0.0f}, // shorter than 0.5 s
                                             {2.0, 3.0, QString(), 0.0f}, // no text
                                             {3.0, 4.0, QStringLiteral("Hallo"), 0.9f}, // no speech
                                         }));
    m_engine->scriptTranscription(result(QStringLiteral("de"), {{0.5, 2.0, QStringLiteral("Weiter geht's"), 0.0f}}));
    auto channel = make();
    feed(*channel, join({sentence(0.05f), sentence(0.05f)}));
    m_runner.runAll();

    // Quiet speech reaches the engine raised to a peak of 0.5.
    ASSERT_EQ(m_engine->transcribeCalls().size(), 2u);
    const std::vector<float> samples = m_engine->transcribeCalls()[0].samples;
    EXPECT_FLOAT_EQ(*std::max_element(samples.begin(), samples.end()), 0.5f);
    EXPECT_TRUE(m_engine->transcribeCalls()[0].urgent);

    const QList<TranscriptSegment> stored = lines();
    ASSERT_EQ(stored.size(), 3);
    EXPECT_EQ(stored[0].text, QStringLiteral("Hallo zusammen"));
    EXPECT_EQ(stored[0].speaker, QStringLiteral("you"));
    EXPECT_EQ(stored[0].at, at(0));
    EXPECT_EQ(stored[0].endAt, at(1));
    EXPECT_EQ(stored[1].at, at(1.2));
    EXPECT_EQ(stored[1].endAt, at(1.7)) << "a short segment lasts at least 0.5 s";
    // The second chunk starts where the first was cut: 132,400 samples in.
    EXPECT_EQ(stored[2].at, at(8.275 + 0.5));
    EXPECT_EQ(stored[2].endAt, at(8.275 + 2.0));
    EXPECT_EQ(m_segments, (QStringList{QStringLiteral("Hallo zusammen ja"), QStringLiteral("Weiter geht's")}));

    channel->finish(0ms);
    m_runner.runAll();
    EXPECT_EQ(channel->diagnostics(), QStringLiteral("Microphone: 170 buffers, 160 with sound, 3 chunks (1 silent), 3 lines, language de"))
        << "the 0.225 s left at finish is always silent";
}

TEST_F(WhisperChannelTest, EngineFailureStoresNothingButCountsTheChunk)
{
    m_engine->scriptTranscription(std::nullopt);
    m_engine->scriptTranscription(result(QStringLiteral("en"), {{0, 1, QStringLiteral("one"), 0}}));
    m_engine->scriptTranscription(result(QStringLiteral("fr"), {{0, 1, QStringLiteral("deux"), 0}}));
    m_engine->scriptTranscription(result(QStringLiteral("en"), {{0, 1, QStringLiteral("three"), 0}}));
    auto channel = make(QStringLiteral("others"));
    feed(*channel, join({sentence(), sentence(), sentence(), sentence()}));
    m_runner.runAll();
    EXPECT_EQ(lines().size(), 3);
    EXPECT_EQ(channel->diagnostics(),
              QStringLiteral("Computer audio: 340 buffers, 320 with sound, 4 chunks (0 silent), 3 lines, language en, fr"));
}

TEST_F(WhisperChannelTest, DiarizedLinesTakeTheSeparationsSpeakers)
{
    std::vector<double> seen;
    m_engine->scriptTranscription(result(QStringLiteral("en"),
                                         {
                                             {0.0, 0.5, QStringLiteral("Short first"), 0},
                                             {1.0, 3.0, QStringLiteral("Long one"), 0},
                                             {3.0, 3.4, QStringLiteral("Short again"), 0},
                                         }));
    auto o = options(QStringLiteral("others"));
    o.diarize = true;
    // A separation that tells no voice: every segment goes to speaker 1.
    o.makeSeparation = separation({}, &seen);
    auto channel = make(std::move(o));
    feed(*channel, sentence());
    m_runner.runAll();
    ASSERT_EQ(lines().size(), 3);
    for (const TranscriptSegment& line : lines())
        EXPECT_EQ(line.speaker, QStringLiteral("others-1"));

    m_engine->scriptTranscription(result(QStringLiteral("en"),
                                         {
                                             {1.0, 3.0, QStringLiteral("Long one"), 0},
                                             {3.0, 3.4, QStringLiteral("Short again"), 0},
                                         }));
    m_meetingID = m_db->meetings().insertMeeting(m_start, QStringLiteral("en-US"));
    auto withVoice = options(QStringLiteral("others"));
    withVoice.diarize = true;
    // Voice 2 for the long segment; the short one goes to the last voice heard.
    withVoice.makeSeparation = separation({2}, &seen);
    auto second = make(std::move(withVoice));
    feed(*second, sentence());
    m_runner.runAll();
    ASSERT_EQ(lines().size(), 2);
    EXPECT_EQ(lines()[0].speaker, QStringLiteral("others-2"));
    EXPECT_EQ(lines()[1].speaker, QStringLiteral("others-2"));
    EXPECT_DOUBLE_EQ(seen.at(3), 2.0) << "each segment goes to the separation alone";

    // Without a separation a diarized channel stores undivided lines.
    m_engine->scriptTranscription(result(QStringLiteral("en"), {{1.0, 3.0, QStringLiteral("Plain"), 0}}));
    m_meetingID = m_db->meetings().insertMeeting(m_start, QStringLiteral("en-US"));
    auto undivided = options(QStringLiteral("others"));
    undivided.diarize = true;
    auto third = make(std::move(undivided));
    feed(*third, sentence());
    m_runner.runAll();
    ASSERT_EQ(lines().size(), 1);
    EXPECT_EQ(lines()[0].speaker, QStringLiteral("others"));
}

// ---- Language --------------------------------------------------------------

struct LanguageCase {
    const char* what;
    std::vector<SpeechEngine::Detection> detections;
    std::vector<QString> chunkLanguages;
    std::size_t detectCalls;
};

TEST_F(WhisperChannelTest, DetectsTheSpokenLanguageWhenNoneIsSet)
{
    const auto d = [](const char* code, float p) { return SpeechEngine::Detection{QString::fromLatin1(code), p}; };
    const LanguageCase cases[] = {
        {"two agreeing guesses confirm, then no detection for a minute", {d("fr", 0.6f), d("fr", 0.7f)}, {"fr", "fr", "fr"}, 2},
        {"disagreeing guesses keep the second; a sure one confirms at once",
         {d("fr", 0.6f), d("es", 0.7f), d("it", 0.9f)},
         {"fr", "es", "it"},
         3},
        {"an unsure detection leaves the preferred language", {d("fr", 0.3f), d("es", 0.3f), d("es", 0.3f)}, {"en", "en", "en"}, 3},
    };
    for (const LanguageCase& c : cases) {
        SCOPED_TRACE(c.what);
        m_engine = std::make_shared<SpeechEngineFake>();
        m_spoken.reset();
        for (const auto& detection : c.detections)
            m_engine->scriptDetection(detection);
        auto channel = make();
        for (int i = 0; i < 3; ++i) {
            feed(*channel, sentence());
            m_runner.runAll();
        }
        std::vector<QString> languages;
        for (const auto& call : m_engine->transcribeCalls())
            languages.push_back(call.language.value_or(QStringLiteral("none")));
        EXPECT_EQ(languages, c.chunkLanguages);
        EXPECT_EQ(m_engine->detectCalls().size(), c.detectCalls);
    }
}

TEST_F(WhisperChannelTest, ASetSpokenLanguageIsUsedWithoutDetection)
{
    m_spoken = QStringLiteral("tr");
    m_preview = true;
    auto channel = make();
    feed(*channel, level(1, 0.5f)); // a preview starts
    m_runner.runAll();
    feed(*channel, level(7, 0.5f));
    m_clock.advance(2s);
    feed(*channel, level(0.5, 0.0005f));
    m_runner.runAll();
    EXPECT_TRUE(m_engine->detectCalls().empty());
    ASSERT_GE(m_engine->transcribeCalls().size(), 2u);
    for (const auto& call : m_engine->transcribeCalls())
        EXPECT_EQ(call.language, QStringLiteral("tr"));
}

// ---- Previews --------------------------------------------------------------

TEST_F(WhisperChannelTest, PreviewsShowWhileWantedAndGiveWayToTheChunk)
{
    m_preview = true;
    m_engine->scriptTranscription(result(QStringLiteral("en"), {{0, 1, QStringLiteral("Hello"), 0}}));
    m_engine->scriptTranscription(result(QStringLiteral("en"), {{0, 1, QStringLiteral("Hello there"), 0}}));
    auto channel = make();

    feed(*channel, level(0.7, 0.5f));
    EXPECT_EQ(m_runner.pending(), 0u) << "no preview under 0.8 s";
    feed(*channel, level(0.1, 0.5f));
    EXPECT_EQ(m_runner.pending(), 1u);
    feed(*channel, level(1, 0.5f));
    EXPECT_EQ(m_runner.pending(), 1u) << "one preview at a time, at most one every 1.5 s";
    m_runner.runAll();
    feed(*channel, join({level(6, 0.5f), level(0.5, 0.0005f)})); // the pause cut
    EXPECT_EQ(channel->inFlight(), 1);
    m_clock.advance(1500ms);
    feed(*channel, level(1, 0.5f));
    EXPECT_EQ(m_runner.pending(), 1u) << "no preview while a chunk is in flight";
    m_runner.runAll();

    EXPECT_EQ(m_partials, (std::vector<std::optional<QString>>{QStringLiteral("Hello"), std::nullopt}));
    EXPECT_EQ(m_engine->transcribeCalls()[0].samples.size(), 12'800u);
    EXPECT_EQ(m_runner.urgency(), (std::vector<bool>{true, true}));

    // Switched off: nothing more is previewed.
    m_preview = false;
    m_clock.advance(2s);
    feed(*channel, level(1, 0.5f));
    EXPECT_EQ(m_runner.pending(), 0u);
}

TEST_F(WhisperChannelTest, APreviewOvertakenByACutIsDropped)
{
    m_preview = true;
    m_engine->scriptTranscription(result(QStringLiteral("en"), {{0, 1, QStringLiteral("Chunk"), 0}}));
    m_engine->scriptTranscription(result(QStringLiteral("en"), {{0, 1, QStringLiteral("Stale preview"), 0}}));
    auto channel = make();
    feed(*channel, level(1, 0.5f)); // preview queued
    feed(*channel, join({level(7, 0.5f), level(0.5, 0.0005f)})); // chunk queued after it
    ASSERT_EQ(m_runner.pending(), 2u);
    // The preview's answer comes after the cut: its words belong to the chunk.
    m_runner.runAll();
    EXPECT_TRUE(std::none_of(m_partials.begin(), m_partials.end(), [](const auto& p) { return p.has_value(); }));
}

// ---- Finishing -------------------------------------------------------------

TEST_F(WhisperChannelTest, BuffersAfterFinishAreCountedAndWrittenButNotTranscribed)
{
    auto channel = make();
    const auto silentWriter = std::make_shared<MeetingAudioWriter>(m_dir.filePath(QStringLiteral("none.m4a")), m_clock);
    const auto writer = std::make_shared<MeetingAudioWriter>(m_dir.filePath(QStringLiteral("after.m4a")), m_clock);
    channel->setTee(writer);
    feed(*channel, level(1, 0.5f));
    channel->finish(0ms);
    EXPECT_EQ(m_runner.pending(), 1u) << "the remainder is sent whatever its length";
    const std::vector<float> after = join({sentence(), sentence()});
    for (std::size_t at = 0; at < after.size(); at += kBuffer) {
        channel->append(PcmBuffer::fromFloats(std::span(after).subspan(at, kBuffer), 16'000, 1));
        m_clock.advance(100ms);
    }
    channel->finish(0ms);
    m_runner.runAll();
    EXPECT_EQ(chunkSizes(), (std::vector<std::size_t>{16'000}));
    EXPECT_EQ(channel->diagnostics(), QStringLiteral("Microphone: 180 buffers, 170 with sound, 1 chunks (0 silent), 0 lines"));
    EXPECT_GT(writer->finish(), silentWriter->finish() + 10'000) << "17 s of sound reached the audio file";
}

TEST_F(WhisperChannelTest, AChunkEndingAfterTheLimitStillStoresItsLines)
{
    m_engine->scriptTranscription(result(QStringLiteral("en"), {{0, 1, QStringLiteral("Late words"), 0}}));
    auto channel = make();
    feed(*channel, level(3, 0.5f));

    auto finished = std::async(std::launch::async, [&] { channel->finish(20s); });
    // finish() waits on the clock's deadline.
    while (m_clock.pendingTimerCount() == 0)
        std::this_thread::yield();
    EXPECT_EQ(finished.wait_for(50ms), std::future_status::timeout);
    m_clock.advance(20s);
    finished.get();
    EXPECT_TRUE(lines().isEmpty());
    EXPECT_EQ(channel->inFlight(), 1);

    auto idle = std::async(std::launch::async, [&] { channel->whenIdle(); });
    EXPECT_EQ(idle.wait_for(50ms), std::future_status::timeout);
    m_runner.runAll();
    idle.get();
    ASSERT_EQ(lines().size(), 1);
    EXPECT_EQ(lines()[0].text, QStringLiteral("Late words"));
    EXPECT_EQ(m_segments, QStringList{QStringLiteral("Late words")});
}

TEST_F(WhisperChannelTest, FinishReturnsOnceTheLastChunkIsDone)
{
    auto channel = make();
    feed(*channel, level(3, 0.5f));
    auto finished = std::async(std::launch::async, [&] { channel->finish(20s); });
    while (m_runner.pending() == 0)
        std::this_thread::yield();
    m_runner.runAll();
    EXPECT_EQ(finished.wait_for(5s), std::future_status::ready) << "done before the deadline";
}

// ---- The factories ---------------------------------------------------------

TEST_F(WhisperChannelTest, TheImportChannelIsNotLiveAndReportsItsChunksInFlight)
{
    m_engine->scriptTranscription(result(QStringLiteral("en"), {{2, 3, QStringLiteral("Imported"), 0}}));
    ImportChannelRequest request;
    request.database = m_db;
    request.meetingID = m_meetingID;
    request.bufferStart = m_start.addSecs(-3600);
    request.language = QStringLiteral("auto");
    const ImportChannel made = whisperImportChannelFactory(options(QString(), false))(request);
    ASSERT_TRUE(made.channel && made.inFlight);
    EXPECT_EQ(made.channel->name(), QStringLiteral("others"));

    // The importer feeds while at most one chunk is in flight.
    const std::vector<float> audio = level(60, 0.5f);
    std::size_t fed = 0;
    int mostInFlight = 0;
    for (; fed < audio.size() && made.inFlight() <= 1; fed += kBuffer) {
        made.channel->append(PcmBuffer::fromFloats(std::span(audio).subspan(fed, kBuffer), 16'000, 1));
        mostInFlight = std::max(mostInFlight, made.inFlight());
    }
    EXPECT_EQ(mostInFlight, 2);
    // A cut at 16.1 s once 24 s are held (no quieter spot), the next 16.1 s later.
    EXPECT_EQ(fed, 641'600u) << "the second chunk in flight stops the reading";
    m_runner.runNext();
    EXPECT_EQ(made.inFlight(), 1);
    m_runner.runAll();
    EXPECT_EQ(made.inFlight(), 0);

    ASSERT_FALSE(m_engine->transcribeCalls().empty());
    EXPECT_FALSE(m_engine->transcribeCalls()[0].urgent);
    EXPECT_EQ(m_engine->transcribeCalls()[0].language, std::nullopt) << "whisper detects the language of imports";
    EXPECT_TRUE(m_engine->detectCalls().empty());
    ASSERT_EQ(lines().size(), 1);
    EXPECT_EQ(lines()[0].at, request.bufferStart.addSecs(2));
    EXPECT_EQ(lines()[0].speaker, QStringLiteral("others")) << "undivided without a separation";
}

TEST_F(WhisperChannelTest, TheRecordersFactoryMakesLiveChannelsDatedFromTheFirstAudio)
{
    m_engine->scriptTranscription(result(QStringLiteral("en"), {{1, 2, QStringLiteral("Live"), 0}}));
    std::vector<double> seen;
    auto base = options(QString(), false);
    base.makeSeparation = separation({3}, &seen);
    const auto factory = whisperChannelFactory(base);
    const auto channel = factory({QStringLiteral("others"), m_meetingID, m_db, true, m_start.addSecs(-30)});
    ASSERT_TRUE(channel);
    feed(*std::static_pointer_cast<WhisperChannel>(channel), sentence());
    m_runner.runAll();
    ASSERT_EQ(lines().size(), 1);
    EXPECT_EQ(lines()[0].at, m_start.addSecs(-29));
    EXPECT_EQ(lines()[0].speaker, QStringLiteral("others-3"));
    EXPECT_TRUE(m_engine->transcribeCalls()[0].urgent);
}

} // namespace
} // namespace tavrik
