// The channel over the system's speech recogniser, driven by a scripted
// recogniser, a hand-moved clock and a real encrypted store.
#include "meetings/recorder/Channel.h"

#include "common/Clock.h"
#include "database/Database.h"
#include "database/DatabaseTestSupport.h"
#include "database/MeetingStore.h"
#include "platform/speech/SpeechRecognizerFake.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <thread>

namespace tavrik {
namespace {

using namespace std::chrono_literals;

PcmBuffer second(float level)
{
    return PcmBuffer::fromFloats(std::vector<float>(16'000, level), 16'000, 1);
}

// Stands in for the speech subsystem's speaker features.
class ScriptedSeparation final : public SpeakerSeparation {
public:
    explicit ScriptedSeparation(std::vector<Line> lines)
        : m_lines(std::move(lines))
    {
    }
    std::vector<Line> divide(const std::vector<SpeechRecognizer::Segment>& words, const std::vector<float>& samples) override
    {
        seenWords = words;
        seenSamples = samples.size();
        return m_lines;
    }
    std::vector<SpeechRecognizer::Segment> seenWords;
    std::size_t seenSamples = 0;

private:
    std::vector<Line> m_lines;
};

class ChannelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_db = std::make_shared<Database>(m_dir.filePath(QStringLiteral("tavrik.sqlite")), testing::randomKey());
        m_meetingID = newMeeting();
    }

    std::int64_t newMeeting() { return m_db->meetings().insertMeeting(m_clock.now(), QStringLiteral("en-US")); }

    std::shared_ptr<Channel> make(const QString& name, bool diarize = false, std::unique_ptr<SpeakerSeparation> separation = nullptr)
    {
        Channel::Options options;
        options.name = name;
        options.meetingID = m_meetingID;
        options.language = QStringLiteral("en-US");
        options.database = m_db;
        options.diarize = diarize;
        options.recognizer = m_recognizer;
        options.separation = std::move(separation);
        options.clock = &m_clock;
        auto channel = Channel::make(std::move(options));
        channel->setOnSegment([this](const QString& text) {
            std::lock_guard lock(m_mutex);
            m_segments << text;
        });
        return channel;
    }

    QList<TranscriptSegment> lines() { return m_db->meetings().transcript(m_meetingID); }
    QStringList segments()
    {
        std::lock_guard lock(m_mutex);
        return m_segments;
    }

    // finish() as the recorder runs it, off the test's thread; the test moves
    // the clock past the deadline once the channel has armed it.
    void finishPastDeadline(Channel& channel)
    {
        auto finished = std::async(std::launch::async, [&] { channel.finish(20s); });
        for (int i = 0; i < 500 && m_clock.pendingTimerCount() == 0; ++i)
            std::this_thread::sleep_for(2ms);
        ASSERT_EQ(finished.wait_for(50ms), std::future_status::timeout) << "finish returned before its deadline";
        m_clock.advance(20s);
        ASSERT_EQ(finished.wait_for(5s), std::future_status::ready);
    }

    QTemporaryDir m_dir;
    ManualClock m_clock;
    std::shared_ptr<Database> m_db;
    std::shared_ptr<SpeechRecognizerFake> m_recognizer = std::make_shared<SpeechRecognizerFake>();
    std::int64_t m_meetingID = 0;
    std::mutex m_mutex;
    QStringList m_segments;
};

TEST_F(ChannelTest, AFinalResultCommitsOneLineTimedFromItsRequest)
{
    const QDateTime created = m_clock.now();
    auto channel = make(QStringLiteral("you"));
    channel->append(second(0.3f));
    channel->append(second(0.0f));
    channel->append(PcmBuffer{kSpeechFormat, {}});
    m_clock.advance(5s);

    m_recognizer->deliver(0, QStringLiteral("Hello"), false);
    EXPECT_TRUE(lines().isEmpty()) << "partial results are not stored";
    m_recognizer->deliver(0, QStringLiteral("  Hello there.\n"), true);

    const auto stored = lines();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].speaker, QStringLiteral("you"));
    EXPECT_EQ(stored[0].text, QStringLiteral("Hello there."));
    EXPECT_EQ(stored[0].at, created);
    EXPECT_EQ(stored[0].endAt, created.addSecs(5));
    EXPECT_EQ(segments(), QStringList{QStringLiteral("Hello there.")});
    EXPECT_EQ(m_recognizer->request(0).buffers, 3);
    EXPECT_EQ(channel->diagnostics(), QStringLiteral("Microphone: 3 buffers, 2 with sound, 1 lines"));
}

TEST_F(ChannelTest, RequestsRotateEveryFiftySecondsAndFinishCommitsTheLastWithTheTextItHas)
{
    auto channel = make(QStringLiteral("you"));
    for (int i = 0; i < 120; ++i) {
        channel->append(second(0.2f));
        m_clock.advance(1s);
    }
    ASSERT_EQ(m_recognizer->requestCount(), 3u);
    EXPECT_EQ(m_recognizer->request(0).buffers, 50);
    EXPECT_EQ(m_recognizer->request(1).buffers, 50);
    EXPECT_EQ(m_recognizer->request(2).buffers, 20);
    EXPECT_TRUE(m_recognizer->request(0).audioEnded);
    EXPECT_TRUE(m_recognizer->request(1).audioEnded);
    EXPECT_FALSE(m_recognizer->request(2).audioEnded);

    m_recognizer->deliver(1, QStringLiteral("Second."), true);
    m_recognizer->deliver(0, QStringLiteral("First."), true);
    m_recognizer->deliver(2, QStringLiteral("Third so"), false);
    finishPastDeadline(*channel);
    EXPECT_TRUE(m_recognizer->request(2).audioEnded);

    // Too late: the request was committed with what it had.
    m_recognizer->deliver(2, QStringLiteral("Third so far."), true);
    QStringList texts;
    for (const auto& line : lines())
        texts << line.text;
    EXPECT_EQ(texts, (QStringList{QStringLiteral("First."), QStringLiteral("Second."), QStringLiteral("Third so")}));
    EXPECT_EQ(channel->diagnostics(), QStringLiteral("Microphone: 120 buffers, 120 with sound, 3 lines"));
}

TEST_F(ChannelTest, ARequestThatEndedEarlyDoesNotHoldUpFinish)
{
    auto channel = make(QStringLiteral("you"));
    channel->append(second(0.2f));
    m_clock.advance(10s);
    m_recognizer->deliver(0, QStringLiteral("Early end."), true);
    for (int i = 0; i < 50; ++i) {
        channel->append(second(0.2f));
        m_clock.advance(1s);
    }
    ASSERT_EQ(m_recognizer->requestCount(), 2u);
    m_recognizer->deliver(1, QStringLiteral("Later."), true);

    // Nothing is outstanding, so no deadline is waited for.
    auto finished = std::async(std::launch::async, [&] { channel->finish(20s); });
    const bool returned = finished.wait_for(5s) == std::future_status::ready;
    if (!returned)
        m_clock.advance(20s);
    EXPECT_TRUE(returned) << "finish waited for a request that was already committed";
    EXPECT_EQ(lines().size(), 2);
}

TEST_F(ChannelTest, RecogniserErrorsCommitTheTextSoFarAndSomeAreReported)
{
    struct Case {
        const char* what;
        std::function<void(SpeechRecognizerFake&)> script;
        int lines;
        const char* diagnosticsEnd;
    };
    const Case cases[] = {
        {"a final result of white space", [](auto& r) { r.deliver(0, QStringLiteral(" \n\t"), true); }, 0, " 0 lines"},
        {"code 301 after some text",
         [](auto& r) {
             r.deliver(0, QStringLiteral("Half a sentence"), false);
             r.fail(0, QStringLiteral("kLSRErrorDomain"), 301);
         },
         1, " 1 lines"},
        {"code 216 without text", [](auto& r) { r.fail(0, QStringLiteral("kAFAssistantErrorDomain"), 216); }, 0, " 0 lines"},
        {"code 1110 after some text",
         [](auto& r) {
             r.deliver(0, QStringLiteral("Cut off"), false);
             r.fail(0, QStringLiteral("kAFAssistantErrorDomain"), 1110);
         },
         1, " 1 lines, recognizer error kAFAssistantErrorDomain 1110"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_recognizer = std::make_shared<SpeechRecognizerFake>();
        m_meetingID = newMeeting();
        auto channel = make(QStringLiteral("others"));
        channel->append(second(0.2f));
        c.script(*m_recognizer);
        EXPECT_EQ(lines().size(), c.lines);
        EXPECT_TRUE(channel->diagnostics().startsWith(QStringLiteral("Computer audio: 1 buffers, 1 with sound,")));
        EXPECT_TRUE(channel->diagnostics().endsWith(QString::fromLatin1(c.diagnosticsEnd))) << channel->diagnostics().toStdString();
    }
}

TEST_F(ChannelTest, AfterFinishBuffersAreOnlyCounted)
{
    auto channel = make(QStringLiteral("you"));
    channel->append(second(0.2f));
    channel->finish(0ms);
    channel->append(second(0.2f));
    channel->append(second(0.0f));

    EXPECT_EQ(m_recognizer->requestCount(), 1u);
    EXPECT_EQ(m_recognizer->request(0).buffers, 1);
    EXPECT_EQ(channel->diagnostics(), QStringLiteral("Microphone: 3 buffers, 2 with sound, 0 lines"));
}

TEST_F(ChannelTest, VoicesAreToldApartThroughTheSeparationHook)
{
    const QDateTime created = m_clock.now();
    const std::vector<SpeechRecognizer::Segment> words{
        {0.0, 0.3, QStringLiteral("Hi")},       {0.4, 0.4, QStringLiteral("there.")}, {2.3, 0.3, QStringLiteral("How")},
        {2.7, 0.3, QStringLiteral("are")},      {3.1, 0.3, QStringLiteral("you")},    {3.5, 0.2, QStringLiteral("doing")},
        {3.8, 0.2, QStringLiteral("today?")},
    };
    const QString text = QStringLiteral("Hi there. How are you doing today?");

    auto owned = std::make_unique<ScriptedSeparation>(std::vector<SpeakerSeparation::Line>{
        {0.0, 0.8, 1, QStringLiteral("Hi there.")}, {2.3, 4.0, 2, QStringLiteral("How are you doing today?")}});
    ScriptedSeparation& separation = *owned;
    auto channel = make(QStringLiteral("others"), true, std::move(owned));
    for (int i = 0; i < 5; ++i)
        channel->append(second(0.2f));
    m_recognizer->deliver(0, text, true, words);

    const auto stored = lines();
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[0].speaker, QStringLiteral("others-1"));
    EXPECT_EQ(stored[0].at, created);
    EXPECT_EQ(stored[0].endAt, created.addMSecs(800));
    EXPECT_EQ(stored[1].speaker, QStringLiteral("others-2"));
    EXPECT_EQ(stored[1].at, created.addMSecs(2'300));
    EXPECT_EQ(stored[1].endAt, created.addSecs(4));
    EXPECT_EQ(segments(), QStringList{text}) << "one piece, one call";
    EXPECT_EQ(separation.seenWords, words);
    EXPECT_EQ(separation.seenSamples, 80'000u);

    // Without the speaker features the piece is stored whole.
    m_meetingID = newMeeting();
    auto undivided = make(QStringLiteral("others"), true);
    undivided->append(second(0.2f));
    m_recognizer->deliver(1, text, true, words);
    ASSERT_EQ(lines().size(), 1);
    EXPECT_EQ(lines()[0].speaker, QStringLiteral("others"));
}

TEST_F(ChannelTest, WhenIdleWaitsForACommitInFlight)
{
    auto channel = make(QStringLiteral("you"));
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    channel->setOnSegment([released](const QString&) { released.wait(); });
    channel->append(second(0.2f));

    auto committing = std::async(std::launch::async, [&] { m_recognizer->deliver(0, QStringLiteral("Slow to land."), true); });
    for (int i = 0; i < 500 && lines().isEmpty(); ++i)
        std::this_thread::sleep_for(2ms);
    auto idle = std::async(std::launch::async, [&] { channel->whenIdle(); });
    EXPECT_EQ(idle.wait_for(50ms), std::future_status::timeout);
    release.set_value();
    EXPECT_EQ(idle.wait_for(5s), std::future_status::ready);
    committing.wait();
}

} // namespace
} // namespace tavrik
