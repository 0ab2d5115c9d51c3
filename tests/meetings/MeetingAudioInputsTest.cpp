// The recorder's real inputs on a private sound server: speech played into
// the microphone's sink reaches "you", speech played to the speakers reaches
// "others", and Tavrik's own playback reaches nobody.
#include "meetings/recorder/MeetingRecorder.h"

#include "common/Clock.h"
#include "database/Database.h"
#include "database/DatabaseTestSupport.h"
#include "platform/audio/AudioCapturePulse.h"
#include "platform/audio/OwnPlayback.h"
#include "support/PulseSession.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <cmath>
#include <mutex>

namespace tavrik {
namespace {

using test::PulseSession;
using test::pumpUntil;

// Keeps only how much it heard.
class ListeningChannel final : public TranscriptionChannel {
public:
    explicit ListeningChannel(QString name)
        : m_name(std::move(name))
    {
    }
    QString name() const override { return m_name; }
    void setTee(std::shared_ptr<MeetingAudioWriter>) override {}
    void setOnSegment(SegmentCallback) override {}
    SegmentCallback onSegment() const override { return {}; }
    QString diagnostics() const override { return sourceLabel(); }
    void finish(std::chrono::milliseconds) override {}
    void append(const PcmBuffer& buffer) override
    {
        double sum = 0;
        for (float v : buffer.floats())
            sum += double(v) * v;
        const double rms = std::sqrt(sum / double(std::max<std::size_t>(1, buffer.frameCount())));
        std::lock_guard lock(m_mutex);
        ++m_buffers;
        if (buffer.format == kSpeechFormat && rms > 0.01)
            ++m_loud;
    }
    int buffers() const
    {
        std::lock_guard lock(m_mutex);
        return m_buffers;
    }
    int loud() const
    {
        std::lock_guard lock(m_mutex);
        return m_loud;
    }

private:
    const QString m_name;
    mutable std::mutex m_mutex;
    int m_buffers = 0;
    int m_loud = 0;
};

TEST(MeetingAudioInputs, EachInputHearsItsOwnSinkAndNeverOurPlayback)
{
    auto pulse = PulseSession::start();
    if (!pulse->isRunning())
        GTEST_SKIP() << pulse->skipReason().toStdString();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto database = std::make_shared<Database>(dir.filePath(QStringLiteral("tavrik.sqlite")), testing::randomKey());
    ManualClock clock;
    std::vector<std::shared_ptr<ListeningChannel>> channels;

    MeetingRecorder::Services services;
    services.database = [database] { return database; };
    services.audio = std::make_shared<AudioCapturePulse>();
    services.speechModelInstalled = [] { return true; };
    services.makeWhisperChannel = [&](const MeetingRecorder::WhisperChannelRequest& request) {
        channels.push_back(std::make_shared<ListeningChannel>(request.name));
        return channels.back();
    };
    services.clock = &clock;
    MeetingRecorder recorder(std::move(services));

    bool started = false;
    recorder.start(QStringLiteral("en-US"), false, [&] { started = true; });
    ASSERT_TRUE(pumpUntil([&] { return started; }));
    ASSERT_EQ(recorder.status().kind, MeetingRecorder::Status::Kind::recording) << recorder.status().message.toStdString();
    ListeningChannel& you = *channels.at(0);
    ListeningChannel& others = *channels.at(1);

    ASSERT_TRUE(pulse->speak(QString::fromLatin1(PulseSession::kMicrophoneSink), QStringLiteral("This is the microphone speaking.")));
    EXPECT_TRUE(pumpUntil([&] { return you.loud() > 0; }));
    EXPECT_EQ(others.loud(), 0);

    ASSERT_TRUE(pulse->speak(QString::fromLatin1(PulseSession::kSpeakers), QStringLiteral("And this is the other side of the call.")));
    EXPECT_TRUE(pumpUntil([&] { return others.loud() > 0; }));

    const int loudBefore = others.loud();
    const int buffersBefore = others.buffers();
    ownPlayback::began();
    ASSERT_TRUE(pulse->speak(QString::fromLatin1(PulseSession::kSpeakers), QStringLiteral("Playing back an earlier meeting.")));
    // The mark is read as each buffer is handed on: let the speech's tail
    // clear the input's queue first.
    const int played = others.buffers();
    EXPECT_TRUE(pumpUntil([&] { return others.buffers() >= played + 3; }));
    ownPlayback::ended();
    EXPECT_GT(others.buffers(), buffersBefore) << "the timeline goes on, in silence";
    EXPECT_EQ(others.loud(), loudBefore);

    bool stopped = false;
    recorder.stop([&] { stopped = true; });
    ASSERT_TRUE(pumpUntil([&] { return stopped; }));
    const int after = you.buffers();
    QThread::msleep(300);
    EXPECT_EQ(you.buffers(), after) << "stopped inputs deliver nothing more";
}

} // namespace
} // namespace tavrik
