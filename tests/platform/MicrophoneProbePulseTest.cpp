#include "platform/audio/MicrophoneProbePulse.h"

#include "common/Clock.h"
#include "platform/audio/AudioCapturePulse.h"
#include "support/PulseSession.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

namespace tavrik {
namespace {

using test::PulseSession;
using test::SilentServer;
using namespace std::chrono_literals;

// Points libpulse's clients at `address` for the scope.
class ServerAddress {
public:
    explicit ServerAddress(const QByteArray& address)
        : m_previous(qgetenv("PULSE_SERVER"))
        , m_hadOne(qEnvironmentVariableIsSet("PULSE_SERVER"))
    {
        qputenv("PULSE_SERVER", address);
    }
    ~ServerAddress()
    {
        if (m_hadOne)
            qputenv("PULSE_SERVER", m_previous);
        else
            qunsetenv("PULSE_SERVER");
    }

private:
    QByteArray m_previous;
    bool m_hadOne;
};

class MicrophoneProbePulseTest : public test::PulseSessionTest {
protected:
    void SetUp() override
    {
        PulseSessionTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(m_desktop.isValid());
        m_noEntries = std::make_shared<const DesktopEntryIndex>(QStringList{m_desktop.filePath(QStringLiteral("none"))});
    }

    void TearDown() override
    {
        for (auto& client : m_clients) {
            client->kill();
            client->waitForFinished(3000);
        }
    }

    int recordingCount() const
    {
        QString listed;
        if (!m_pulse->pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("source-outputs")}, &listed))
            return -1;
        return int(listed.split(u'\n', Qt::SkipEmptyParts).size());
    }

    // Starts a client and waits until its stream stands, so the server lists
    // the streams in the order they were started.
    void keep(const std::function<std::unique_ptr<QProcess>()>& start)
    {
        const int before = recordingCount();
        auto client = start();
        ASSERT_TRUE(client);
        m_clients.push_back(std::move(client));
        ASSERT_TRUE(waitFor([&] { return recordingCount() > before; }, 10s)) << "the recording client did not connect";
    }

    QTemporaryDir m_desktop;
    std::shared_ptr<const DesktopEntryIndex> m_noEntries;
    std::vector<std::unique_ptr<QProcess>> m_clients;
};

TEST_F(MicrophoneProbePulseTest, NamesEachAppRecordingAMicrophoneButNotMonitorsCorkedOrOwnStreams)
{
    const QString mic = QString::fromLatin1(PulseSession::kMicrophone);
    const QString monitor = QString::fromLatin1(PulseSession::kSpeakers) + QStringLiteral(".monitor");
    // A desktop entry that starts parecord's program, for the executable rule.
    const QString applications = m_desktop.filePath(QStringLiteral("applications"));
    ASSERT_TRUE(QDir().mkpath(applications));
    QFile entry(applications + QStringLiteral("/org.example.Recorder.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nName=Recorder\nExec=pacat --record\n");
    entry.close();

    keep([&] { return m_pulse->startRecorder(QStringLiteral("application.id=us.zoom.Zoom"), mic); });
    keep([&] { return m_pulse->startRecorder(QStringLiteral("application.id=com.discordapp.Discord"), monitor); });
    keep([&] { return m_pulse->startCorkedRecorder(QStringLiteral("application.id=com.skype.Client"), mic); });
    keep([&] { return m_pulse->startRecorder(QStringLiteral("pipewire.access.portal.app_id=com.slack.Slack"), mic); });
    keep([&] { return m_pulse->startRecorder(QString(), mic); });
    AudioCapturePulse capture;
    auto own = capture.start(AudioSource::Microphone, [](const PcmBuffer&) {});

    MicrophoneProbePulse withoutEntries({.queryTimeout = 1s, .desktopEntries = m_noEntries});
    EXPECT_EQ(withoutEntries.microphoneProcesses(),
              (QStringList{QStringLiteral("us.zoom.Zoom"), QStringLiteral("com.slack.Slack"), QStringLiteral("pacat")}));

    MicrophoneProbePulse withEntries(
        {.queryTimeout = 1s, .desktopEntries = std::make_shared<const DesktopEntryIndex>(QStringList{applications})});
    EXPECT_EQ(withEntries.microphoneProcesses(),
              (QStringList{QStringLiteral("us.zoom.Zoom"), QStringLiteral("com.slack.Slack"), QStringLiteral("org.example.Recorder")}));
    own->stop();
}

TEST_F(MicrophoneProbePulseTest, InputIsInUseOnlyWhileAStreamRecordsAMicrophone)
{
    MicrophoneProbePulse probe({.queryTimeout = 1s, .desktopEntries = m_noEntries});
    EXPECT_EQ(probe.microphoneProcesses(), QStringList());
    EXPECT_FALSE(probe.defaultInputInUse());
    EXPECT_FALSE(probe.anyInputInUse());

    // Neither a paused stream on the microphone nor one recording what the
    // speakers play runs an input.
    keep([&] { return m_pulse->startCorkedRecorder(QStringLiteral("application.id=us.zoom.Zoom")); });
    keep([&] {
        return m_pulse->startRecorder(QStringLiteral("application.id=us.zoom.Zoom"),
                                      QString::fromLatin1(PulseSession::kSpeakers) + QStringLiteral(".monitor"));
    });
    EXPECT_FALSE(probe.defaultInputInUse());
    EXPECT_FALSE(probe.anyInputInUse());

    // A second microphone that is not the default runs any input only.
    ASSERT_TRUE(
        m_pulse->pactl({QStringLiteral("load-module"), QStringLiteral("module-remap-source"), QStringLiteral("source_name=mic2"),
                        QStringLiteral("master=") + QString::fromLatin1(PulseSession::kMicrophoneSink) + QStringLiteral(".monitor")}));
    keep([&] { return m_pulse->startRecorder(QStringLiteral("application.id=com.slack.Slack"), QStringLiteral("mic2")); });
    EXPECT_TRUE(waitFor([&] { return probe.anyInputInUse(); }, 10s));
    EXPECT_FALSE(probe.defaultInputInUse());

    keep([&] { return m_pulse->startMeetingApp(QStringLiteral("us.zoom.Zoom")); });
    EXPECT_TRUE(waitFor([&] { return probe.defaultInputInUse(); }, 10s));
    EXPECT_EQ(probe.microphoneProcesses(), (QStringList{QStringLiteral("com.slack.Slack"), QStringLiteral("us.zoom.Zoom")}));

    // The three answers asked in one go are the ones asked one by one.
    const MicrophoneProbe::Reading reading = probe.read();
    EXPECT_EQ(reading.processes, probe.microphoneProcesses());
    EXPECT_TRUE(reading.defaultInputInUse);
    EXPECT_TRUE(reading.anyInputInUse);
}

TEST_F(MicrophoneProbePulseTest, AServerThatWentAwayCannotTellAndIsFoundAgainOnceTheBackOffHasPassed)
{
    ManualClock clock;
    MicrophoneProbePulse probe({.queryTimeout = 1s, .desktopEntries = m_noEntries, .retryAfter = 10s, .clock = &clock});
    keep([&] { return m_pulse->startMeetingApp(QStringLiteral("us.zoom.Zoom")); });
    ASSERT_EQ(probe.microphoneProcesses(), QStringList{QStringLiteral("us.zoom.Zoom")});

    m_pulse->kill();
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(probe.microphoneProcesses(), std::nullopt);
    EXPECT_FALSE(probe.defaultInputInUse());
    EXPECT_FALSE(probe.anyInputInUse());
    EXPECT_EQ(probe.read().processes, std::nullopt);
    // Refused at once, not waited for.
    EXPECT_LT(timer.elapsed(), 1000);

    const auto again = PulseSession::start();
    ASSERT_TRUE(again->isRunning()) << again->skipReason().toStdString();
    // Not looked for again until the back-off has passed, then found.
    clock.advance(9s);
    EXPECT_EQ(probe.microphoneProcesses(), std::nullopt);
    clock.advance(1s);
    EXPECT_EQ(probe.microphoneProcesses(), QStringList());
}

TEST(MicrophoneProbePulseNoServerTest, AHungServerCannotTellOnceTheBoundHasPassed)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString socket = folder.filePath(QStringLiteral("native"));
    SilentServer silent(socket);
    ASSERT_TRUE(silent.isListening());
    ServerAddress address("unix:" + socket.toUtf8());

    constexpr auto kBound = 300ms;
    ManualClock clock;
    MicrophoneProbePulse probe({.queryTimeout = kBound, .desktopEntries = {}, .retryAfter = 10s, .clock = &clock});
    const std::vector<std::pair<const char*, std::function<bool()>>> questions = {
        {"processes", [&] { return probe.microphoneProcesses().has_value(); }},
        {"default input", [&] { return probe.defaultInputInUse(); }},
        {"any input", [&] { return probe.anyInputInUse(); }},
    };
    for (const auto& [name, ask] : questions) {
        SCOPED_TRACE(name);
        QElapsedTimer timer;
        timer.start();
        EXPECT_FALSE(ask());
        const qint64 elapsed = timer.elapsed();
        EXPECT_GE(elapsed, kBound.count() - 20); // the server was given its time
        EXPECT_LT(elapsed, kBound.count() + 1500);
        // Within the back-off the hung server is not waited for again.
        timer.restart();
        EXPECT_FALSE(ask());
        EXPECT_LT(timer.elapsed(), kBound.count() - 20);
        clock.advance(10s);
    }
}

} // namespace
} // namespace tavrik
