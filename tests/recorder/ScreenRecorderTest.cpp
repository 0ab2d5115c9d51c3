#include "recorder/ScreenRecorder.h"

#include "common/Clock.h"
#include "database/DatabaseFixture.h"
#include "database/RecordingStore.h"
#include "platform/audio/AudioCaptureFake.h"
#include "platform/desktop/RecordingSourceFake.h"
#include "recorder/Mixdown.h"
#include "recorder/RecorderError.h"
#include "recorder/RecordingLibrary.h"
#include "support/RecordingMedia.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtCore/qtestsupport_core.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>

using namespace tavrik;
using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;

namespace {

using Phase = ScreenRecorder::Phase;
using Mode = ScreenRecorder::Mode;

// One recorder over the fake source and audio inputs, the manual clock, a
// real keyed store with its recordings folder, and the real writer and
// mixdown (which a test can make fail).
class ScreenRecorderTest : public test::DatabaseFixture {
protected:
    void SetUp() override
    {
        test::DatabaseFixture::SetUp();
        m_source->pointerDisplay = 7;
        m_source->size = {1280, 720};
    }

    void TearDown() override
    {
        m_recorder.reset();
        test::DatabaseFixture::TearDown();
    }

    ScreenRecorder& recorder(ScreenRecorder::Options options = {})
    {
        ScreenRecorder::Services services;
        services.clock = &m_clock;
        services.source = m_source;
        services.audio = m_audio;
        // The sound server's answer comes back through the event loop.
        services.runner = [](std::function<void()> work) { work(); };
        services.options = options;
        services.storeOptions = [this](const ScreenRecorder::Options& stored) { m_stored.push_back(stored); };
        services.excludedApps = [] { return QSet<QString>{u"org.keepassxc.KeePassXC"_s}; };
        services.hideBar = [this] { ++m_hideBar; };
        services.showHud = [this] { ++m_showHud; };
        services.hideHud = [this] { ++m_hideHud; };
        services.showResult = [this] { ++m_showResult; };
        services.chooseArea = [this](std::function<void(std::optional<AreaSelection>)> done) { m_areaDone = std::move(done); };
        services.chooseWindow = [this](const QSet<QString>&, std::function<void(std::optional<std::uint32_t>)> done) {
            m_windowDone = std::move(done);
        };
        services.workFolder = [this] { return m_library.workFolder(); };
        services.save = [this](const QString& mixed, double duration, const QDateTime& madeAt) {
            if (m_saveFailure)
                throw std::runtime_error("database is locked");
            return m_library.save(db(), mixed, duration, madeAt);
        };
        services.mixdown = [this](const QString& raw, fileops::Fd output, const QString& outputPath, const Cancellation& cancel) {
            m_mixdownRaw = raw;
            if (m_diskFull)
                throw std::system_error(ENOSPC, std::generic_category(), "cannot write the recording");
            if (m_mixdownFailure)
                throw RecorderError(*m_mixdownFailure);
            // Held: as a long recording's mixdown, still at work when the
            // quit's wait runs out.
            m_mixdownEntered = true;
            while (m_holdMixdown && !cancel.isCancelled())
                std::this_thread::sleep_for(1ms);
            mixdownRecording(raw, std::move(output), outputPath, cancel);
        };
        services.tell = [this](const QString& title, const QString& body) { m_told.append({title, body}); };
        m_recorder = std::make_unique<ScreenRecorder>(std::move(services));
        return *m_recorder;
    }

    // From idle through the bar's Record to the first second of the countdown.
    void countDown()
    {
        ASSERT_TRUE(m_recorder->toggle());
        m_recorder->start();
        ASSERT_EQ(m_recorder->phase(), Phase::countdown);
    }

    void record()
    {
        countDown();
        m_clock.advance(3s);
        ASSERT_EQ(m_recorder->phase(), Phase::recording) << m_recorder->failure().toStdString();
    }

    void waitForOutcome()
    {
        EXPECT_TRUE(QTest::qWaitFor([this] { return m_recorder->phase() != Phase::finishing; }, 20'000));
    }

    QStringList workFiles() const
    {
        return QDir(m_library.folder() + u"/.work"_s).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    // Every work file last changed a month before now, then the sweep: a
    // file it may take is gone after this.
    int sweepAMonthLater()
    {
        const qint64 then = m_clock.now().addDays(-30).toSecsSinceEpoch();
        const timespec times[2] = {{then, 0}, {then, 0}};
        for (const QString& name : workFiles())
            EXPECT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(m_library.folder() + u"/.work/"_s + name).constData(), times, 0), 0);
        return m_library.sweepWork(m_clock.now());
    }

    // A recording of a few frames, under way.
    void recordFrames()
    {
        record();
        for (int i = 0; i < 5; ++i)
            m_source->sendFrame(std::chrono::steady_clock::now() + i * 33ms);
        m_clock.advance(2s);
    }

    // A new recorder over the same folder and store, as at the next start,
    // once it has stored what was left and said so.
    void startAgainAndStoreLeftovers()
    {
        m_recorder.reset();
        m_told.clear();
        recorder().storeLeftovers();
        EXPECT_TRUE(QTest::qWaitFor([this] { return !m_told.isEmpty(); }, 20'000)) << "the person is told";
        QCoreApplication::processEvents();
    }

    // The one stored recording: its movie is in the recordings folder and
    // decodes as video.
    void expectOneListedMovie()
    {
        const QList<RecordingRecord> rows = db().recordings().recordings();
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(QFileInfo(rows[0].path).absolutePath(), m_library.folder());
        const std::vector<test::MovieStream> streams = test::readStreams(rows[0].path);
        ASSERT_FALSE(streams.empty()) << rows[0].path.toStdString();
        EXPECT_EQ(streams[0].type, AVMEDIA_TYPE_VIDEO);
        EXPECT_GE(streams[0].packets, 1);
        EXPECT_GT(rows[0].duration, 0.0);
    }

    ManualClock m_clock;
    std::shared_ptr<RecordingSourceFake> m_source = std::make_shared<RecordingSourceFake>();
    std::shared_ptr<AudioCaptureFake> m_audio = std::make_shared<AudioCaptureFake>();
    RecordingLibrary m_library{StoragePaths(folder())};
    std::unique_ptr<ScreenRecorder> m_recorder;
    std::vector<ScreenRecorder::Options> m_stored;
    int m_hideBar = 0;
    int m_showHud = 0;
    int m_hideHud = 0;
    int m_showResult = 0;
    std::function<void(std::optional<AreaSelection>)> m_areaDone;
    std::function<void(std::optional<std::uint32_t>)> m_windowDone;
    std::optional<int> m_mixdownFailure;
    std::atomic<bool> m_diskFull{false};
    QString m_mixdownRaw;
    std::atomic<bool> m_holdMixdown{false};
    std::atomic<bool> m_mixdownEntered{false};
    bool m_saveFailure = false;
    QList<std::pair<QString, QString>> m_told; // title, body
};

TEST(ScreenRecorderSize, LongerSideAtMost1920AndEachSideWholeEvenAndAtLeastTwo)
{
    const struct {
        QSizeF pixels;
        QSize expected;
    } cases[] = {
        {{5120, 3200}, {1920, 1200}}, // a large display at scale 2
        {{801, 601}, {800, 600}}, // odd sides lose their last unit
        {{1920, 1080}, {1920, 1080}}, // exactly 1920 is not scaled
        {{82, 82}, {82, 82}}, // a small area keeps its size
        {{3200, 5120}, {1200, 1920}}, // portrait
        {{1, 1}, {2, 2}},
        {{7680, 3}, {1920, 2}}, // a side scaled below 2 is raised to 2
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pixels.width() << "x" << c.pixels.height());
        EXPECT_EQ(ScreenRecorder::recordingSize(c.pixels), c.expected);
    }
}

TEST(ScreenRecorderMode, OnlyTheExactLowerCaseNamesChooseAMode)
{
    const struct {
        const char* name;
        Mode mode;
    } cases[] = {
        {"screen", Mode::screen}, {"window", Mode::window}, {"area", Mode::area},
        {"Screen", Mode::screen}, {"Window", Mode::screen}, {"", Mode::screen},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ScreenRecorder::modeFromName(QString::fromLatin1(c.name)), c.mode);
    }
}

TEST_F(ScreenRecorderTest, CountsDownThreeTwoOneThenCapturesTheDisplayUnderThePointer)
{
    recorder();
    countDown();
    EXPECT_EQ(m_hideBar, 1);
    EXPECT_EQ(m_showHud, 1);
    EXPECT_EQ(m_recorder->secondsLeft(), 3);
    m_clock.advance(1s);
    EXPECT_EQ(m_recorder->secondsLeft(), 2);
    m_clock.advance(1s);
    EXPECT_EQ(m_recorder->secondsLeft(), 1);
    EXPECT_TRUE(m_source->streams.empty());
    m_clock.advance(1s);

    ASSERT_EQ(m_recorder->phase(), Phase::recording) << m_recorder->failure().toStdString();
    EXPECT_EQ(m_recorder->since(), m_clock.now());
    ASSERT_EQ(m_source->streams.size(), 1u);
    const auto& stream = *m_source->streams.front();
    EXPECT_EQ(stream.target.kind, RecordingTarget::Kind::display);
    EXPECT_EQ(stream.target.displayID, 7u);
    EXPECT_EQ(stream.capture.outputSize, QSize(1280, 720));
    EXPECT_EQ(stream.capture.excludedAppIDs, QSet<QString>{u"org.keepassxc.KeePassXC"_s});
    EXPECT_EQ(stream.capture.interval, 33'333us);
    EXPECT_EQ(m_audio->format(AudioSource::SystemAudio), RecordingWriter::kSystemFormat);
    EXPECT_EQ(m_audio->format(AudioSource::Microphone), RecordingWriter::kMicrophoneFormat);
    EXPECT_EQ(m_showResult, 0);
}

TEST_F(ScreenRecorderTest, SoundOptionsOffStartNoAudioInput)
{
    recorder({Mode::screen, false, false});
    record();
    EXPECT_EQ(m_audio->startCount(), 0);
}

TEST_F(ScreenRecorderTest, StopDuringTheCountdownEndsItAndNoCaptureBegins)
{
    recorder();
    countDown();
    m_clock.advance(1500ms);
    m_recorder->stop();
    EXPECT_EQ(m_recorder->phase(), Phase::idle);
    EXPECT_EQ(m_hideHud, 1);

    m_clock.advance(10s);
    EXPECT_EQ(m_recorder->phase(), Phase::idle);
    EXPECT_TRUE(m_source->streams.empty());
    EXPECT_EQ(m_showResult, 0);
}

// The old countdown's next tick would fall half-way through the new one's
// first second; it must neither step the new one nor begin a capture.
TEST_F(ScreenRecorderTest, StopThenANewCountdownBeginsExactlyOneCapture)
{
    recorder();
    countDown();
    m_clock.advance(500ms);
    m_recorder->stop();
    countDown();
    m_clock.advance(700ms);
    EXPECT_EQ(m_recorder->secondsLeft(), 3);
    m_clock.advance(2300ms);
    EXPECT_EQ(m_recorder->phase(), Phase::recording);
    m_clock.advance(5s);
    EXPECT_EQ(m_source->streams.size(), 1u);
    EXPECT_EQ(m_audio->startCount(), 2); // one system sound, one microphone
}

TEST_F(ScreenRecorderTest, StopTwiceAndTheToggleWhileFinishingChangeNothing)
{
    recorder();
    record();
    m_source->sendFrame();
    m_clock.advance(4s);
    m_recorder->stop();
    ASSERT_EQ(m_recorder->phase(), Phase::finishing);

    m_recorder->stop();
    EXPECT_FALSE(m_recorder->toggle());
    EXPECT_EQ(m_recorder->phase(), Phase::finishing);

    waitForOutcome();
    ASSERT_EQ(m_recorder->phase(), Phase::done) << m_recorder->failure().toStdString();
    EXPECT_EQ(m_showResult, 1);
    EXPECT_TRUE(m_source->streams.front()->stoppedByCaller);
    EXPECT_FALSE(m_audio->isRunning(AudioSource::Microphone));
    EXPECT_FALSE(m_audio->isRunning(AudioSource::SystemAudio));
}

TEST_F(ScreenRecorderTest, AStoppedRecordingIsSavedWithItsRowAndTheWorkFilesGo)
{
    recorder();
    record();
    for (int i = 0; i < 5; ++i)
        m_source->sendFrame(std::chrono::steady_clock::now() + i * 33ms);
    m_clock.advance(4500ms);
    m_recorder->stop();
    waitForOutcome();

    ASSERT_EQ(m_recorder->phase(), Phase::done) << m_recorder->failure().toStdString();
    ASSERT_TRUE(m_recorder->record());
    const RecordingRecord& stored = *m_recorder->record();
    EXPECT_EQ(db().recordings().recording(stored.id.value_or(-1)), stored);
    EXPECT_DOUBLE_EQ(stored.duration, 4.5);
    QFile movie(stored.path);
    ASSERT_TRUE(movie.open(QIODevice::ReadOnly));
    EXPECT_EQ(movie.read(8).mid(4), "ftyp") << "an MPEG-4 file";
    EXPECT_EQ(stored.bytes, movie.size());
    EXPECT_TRUE(workFiles().isEmpty()) << workFiles().join(u' ').toStdString();
    EXPECT_EQ(m_hideHud, 1);
    EXPECT_EQ(m_showResult, 1);

    m_recorder->dismiss();
    EXPECT_EQ(m_recorder->phase(), Phase::idle);
}

TEST_F(ScreenRecorderTest, StoppingBeforeAnyFrameFailsAsNothingRecorded)
{
    recorder();
    record();
    m_clock.advance(2s);
    m_recorder->stop();
    waitForOutcome();

    EXPECT_EQ(m_recorder->phase(), Phase::failed);
    EXPECT_EQ(m_recorder->failure(), u"The recording could not be saved: Nothing was recorded."_s);
    EXPECT_EQ(m_showResult, 1);
    EXPECT_EQ(m_hideHud, 1);
    EXPECT_TRUE(db().recordings().recordings().isEmpty());
}

// A mixdown that fails on Stop (the disk is full) keeps the raw movie where
// the message says, out of the sweep, and the next start stores it.
TEST_F(ScreenRecorderTest, AMixdownThatFailsOnStopKeepsTheRawMovieWhereTheMessageSays)
{
    recorder();
    m_diskFull = true;
    recordFrames();
    m_recorder->stop();
    waitForOutcome();

    EXPECT_EQ(m_recorder->phase(), Phase::failed);
    ASSERT_FALSE(m_mixdownRaw.isEmpty());
    EXPECT_EQ(m_recorder->failure(),
              u"The recording could not be saved: cannot write the recording: No space left on device. "
              u"Its movie is kept at "_s
                  + m_mixdownRaw + u", and Tavrik saves it when it starts again."_s);
    EXPECT_EQ(QFileInfo(m_mixdownRaw).absolutePath(), m_library.folder() + u"/.work"_s);
    EXPECT_EQ(workFiles(), QStringList{QFileInfo(m_mixdownRaw).fileName()}) << "no half-made final file";
    EXPECT_TRUE(db().recordings().recordings().isEmpty());
    EXPECT_EQ(sweepAMonthLater(), 0);
    EXPECT_TRUE(QFileInfo(m_mixdownRaw).isFile());

    m_diskFull = false;
    startAgainAndStoreLeftovers();
    expectOneListedMovie();
    ASSERT_EQ(m_told.size(), 1);
    EXPECT_EQ(m_told[0].first, u"Screen recording saved"_s);
    EXPECT_TRUE(workFiles().isEmpty()) << workFiles().join(u' ').toStdString();
}

TEST_F(ScreenRecorderTest, ACaptureThatEndsByItselfIsSavedAsIfStopped)
{
    recorder();
    record();
    m_source->sendFrame();
    m_clock.advance(1s);
    m_source->endByItself(u"The window was closed."_s);
    EXPECT_EQ(m_recorder->phase(), Phase::recording) << "the report reaches the recorder through the main thread";
    EXPECT_TRUE(QTest::qWaitFor([this] { return m_recorder->phase() != Phase::recording; }, 5000));
    waitForOutcome();
    EXPECT_EQ(m_recorder->phase(), Phase::done) << m_recorder->failure().toStdString();
}

// Stored streams of the one recording, video first.
std::vector<test::MovieStream> storedStreams(Database& db)
{
    const QList<RecordingRecord> rows = db.recordings().recordings();
    return rows.size() == 1 ? test::readStreams(rows[0].path) : std::vector<test::MovieStream>{};
}

int audioStreams(const std::vector<test::MovieStream>& streams)
{
    return int(std::count_if(streams.begin(), streams.end(), [](const test::MovieStream& s) { return s.type == AVMEDIA_TYPE_AUDIO; }));
}

TEST_F(ScreenRecorderTest, WithoutASoundServerTheBarKnowsBeforeTheCountdownAndTheVideoIsRecorded)
{
    const QString noServer = u"The sound server is not running."_s;
    m_audio->setNoServer(noServer);
    recorder();
    int told = 0;
    QObject::connect(m_recorder.get(), &ScreenRecorder::soundChanged, [&told] { ++told; });
    ASSERT_TRUE(m_recorder->toggle());
    QCoreApplication::processEvents();
    EXPECT_EQ(m_recorder->microphoneProblem(), noServer) << "said while the bar is up";
    EXPECT_EQ(m_recorder->systemAudioProblem(), noServer);
    EXPECT_EQ(told, 1);
    EXPECT_TRUE(m_recorder->microphone()) << "the person's choice is kept for when sound is back";

    m_recorder->start();
    m_clock.advance(3s);
    ASSERT_EQ(m_recorder->phase(), Phase::recording) << m_recorder->failure().toStdString();
    EXPECT_EQ(m_audio->startCount(), 0);
    for (int i = 0; i < 5; ++i)
        m_source->sendFrame(std::chrono::steady_clock::now() + i * 33ms);
    m_clock.advance(2s);
    m_recorder->stop();
    waitForOutcome();

    ASSERT_EQ(m_recorder->phase(), Phase::done) << m_recorder->failure().toStdString();
    expectOneListedMovie();
    EXPECT_EQ(audioStreams(storedStreams(db())), 0) << "video only";

    // The server is back by the next bar: the sound is recorded again.
    m_audio->setNoServer(std::nullopt);
    m_recorder->dismiss();
    ASSERT_TRUE(m_recorder->toggle());
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_recorder->microphoneProblem().isEmpty());
    EXPECT_TRUE(m_recorder->systemAudioProblem().isEmpty());
}

TEST_F(ScreenRecorderTest, SoundThatFailsToStartOrStopsMidwayCostsOnlyThatSound)
{
    const struct {
        const char* name;
        bool probeAnswered; // the bar was up long enough for the server's answer
        bool microphoneFails;
        bool serverQuitsMidway;
        bool sound; // the final file has its one mixed track
    } cases[] = {
        {"Record pressed before the server answered", false, false, false, false},
        {"the microphone does not start", true, true, false, true},
        {"the server quits during the recording", true, false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_recorder.reset();
        for (const RecordingRecord& row : db().recordings().recordings())
            db().recordings().deleteRecording(row.id.value_or(-1));
        m_audio = std::make_shared<AudioCaptureFake>();
        if (!c.probeAnswered)
            m_audio->setNoServer(u"The sound server is not running."_s);
        if (c.microphoneFails)
            m_audio->setFailure(AudioSource::Microphone, u"No microphone is connected."_s);
        recorder();
        ASSERT_TRUE(m_recorder->toggle());
        if (c.probeAnswered)
            QCoreApplication::processEvents();
        m_recorder->start();
        m_clock.advance(3s);
        ASSERT_EQ(m_recorder->phase(), Phase::recording) << m_recorder->failure().toStdString();
        if (c.microphoneFails) {
            EXPECT_EQ(m_recorder->microphoneProblem(), u"No microphone is connected."_s) << "the next bar says why";
        }
        if (!c.probeAnswered) {
            EXPECT_EQ(m_recorder->systemAudioProblem(), u"The sound server is not running."_s);
        }

        const auto now = std::chrono::steady_clock::now();
        const PcmBuffer second{RecordingWriter::kSystemFormat, std::vector<std::byte>(48'000 * 8)};
        m_source->sendFrame(now);
        m_audio->feed(AudioSource::SystemAudio, second);
        if (c.serverQuitsMidway) {
            m_audio->endByServer(AudioSource::SystemAudio);
            m_audio->endByServer(AudioSource::Microphone);
        }
        for (int i = 1; i < 5; ++i)
            m_source->sendFrame(now + i * 33ms);
        m_clock.advance(2s);
        m_recorder->stop();
        waitForOutcome();

        ASSERT_EQ(m_recorder->phase(), Phase::done) << m_recorder->failure().toStdString();
        expectOneListedMovie();
        EXPECT_EQ(audioStreams(storedStreams(db())), c.sound ? 1 : 0);
    }
}

TEST_F(ScreenRecorderTest, ChoosingNothingReturnsToIdleWithoutAResult)
{
    for (const Mode mode : {Mode::window, Mode::area}) {
        SCOPED_TRACE(ScreenRecorder::modeName(mode).toStdString());
        recorder({mode, true, true});
        ASSERT_TRUE(m_recorder->toggle());
        m_recorder->start();
        EXPECT_EQ(m_recorder->phase(), Phase::choosing);
        if (mode == Mode::window)
            m_windowDone(std::nullopt);
        else
            m_areaDone(std::nullopt);
        EXPECT_EQ(m_recorder->phase(), Phase::idle);
        EXPECT_EQ(m_showHud, 0);
        EXPECT_EQ(m_showResult, 0);
    }
}

TEST_F(ScreenRecorderTest, AChosenWindowOrAreaIsWhatTheCaptureRecords)
{
    recorder({Mode::window, false, false});
    ASSERT_TRUE(m_recorder->toggle());
    m_recorder->start();
    m_source->size = {801, 601};
    m_windowDone(0x2a00007);
    EXPECT_EQ(m_recorder->phase(), Phase::countdown);
    m_source->size = {1001, 701}; // the window grew during the countdown
    m_clock.advance(3s);
    ASSERT_EQ(m_source->streams.size(), 1u);
    EXPECT_EQ(m_source->streams[0]->target.kind, RecordingTarget::Kind::window);
    EXPECT_EQ(m_source->streams[0]->target.window, 0x2a00007u);
    EXPECT_EQ(m_source->streams[0]->capture.outputSize, QSize(1000, 700));
    m_recorder->stop();
    waitForOutcome();
    m_recorder->dismiss();

    m_recorder->setMode(Mode::area);
    ASSERT_TRUE(m_recorder->toggle());
    m_recorder->start();
    m_source->size = {82, 82};
    m_areaDone(AreaSelection{3, QRect(100, 40, 82, 82)});
    m_clock.advance(3s);
    ASSERT_EQ(m_source->streams.size(), 2u);
    const RecordingTarget area = m_source->streams[1]->target;
    EXPECT_EQ(area.kind, RecordingTarget::Kind::area);
    EXPECT_EQ(area.displayID, 3u);
    EXPECT_EQ(area.area, QRect(100, 40, 82, 82));
    EXPECT_EQ(m_source->streams[1]->capture.outputSize, QSize(82, 82));
}

TEST_F(ScreenRecorderTest, AnAnswerAfterCloseIsIgnored)
{
    recorder({Mode::window, true, true});
    ASSERT_TRUE(m_recorder->toggle());
    m_recorder->start();
    m_recorder->cancel();
    EXPECT_EQ(m_recorder->phase(), Phase::idle);
    m_windowDone(42);
    m_clock.advance(5s);
    EXPECT_EQ(m_recorder->phase(), Phase::idle);
    EXPECT_TRUE(m_source->streams.empty());
}

TEST_F(ScreenRecorderTest, FailuresBeforeTheCaptureShowTheirSentence)
{
    const struct {
        const char* name;
        std::optional<QString> sizeError;
        std::optional<QString> startError;
        std::optional<QString> micError;
        int countdownsShown;
    } cases[] = {
        {"the display is gone", u"The display is no longer connected."_s, std::nullopt, std::nullopt, 0},
        {"the capture does not start", std::nullopt, u"The screen cannot be read."_s, std::nullopt, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_source = std::make_shared<RecordingSourceFake>();
        m_audio = std::make_shared<AudioCaptureFake>();
        m_source->contentSizeError = c.sizeError;
        m_source->startError = c.startError;
        if (c.micError)
            m_audio->setFailure(AudioSource::Microphone, *c.micError);
        m_showHud = m_hideHud = m_showResult = 0;
        recorder();
        ASSERT_TRUE(m_recorder->toggle());
        m_recorder->start();
        m_clock.advance(3s);

        EXPECT_EQ(m_recorder->phase(), Phase::failed);
        EXPECT_EQ(m_recorder->failure(), c.sizeError.value_or(c.startError.value_or(c.micError.value_or(QString()))));
        EXPECT_EQ(m_showHud, c.countdownsShown);
        EXPECT_EQ(m_showResult, 1);
        EXPECT_FALSE(m_audio->isRunning(AudioSource::SystemAudio)) << "an input started before the failure is stopped";
        EXPECT_TRUE(workFiles().isEmpty()) << workFiles().join(u' ').toStdString();
    }
}

TEST_F(ScreenRecorderTest, EveryOptionAssignmentIsStoredAndOnlyAChangeNotifies)
{
    recorder({Mode::area, true, false});
    EXPECT_EQ(m_recorder->modeName(), u"area"_s);
    int notified = 0;
    QObject::connect(m_recorder.get(), &ScreenRecorder::optionsChanged, [&] { ++notified; });

    m_recorder->setMicrophone(true);
    EXPECT_EQ(notified, 0);
    ASSERT_EQ(m_stored.size(), 1u);
    m_recorder->setSystemAudio(true);
    m_recorder->setModeName(u"Window"_s);
    EXPECT_EQ(notified, 2);
    ASSERT_EQ(m_stored.size(), 3u);
    EXPECT_EQ(m_stored.back(), (ScreenRecorder::Options{Mode::screen, true, true}));
}

TEST_F(ScreenRecorderTest, TheRecordingsPageShowsARecordingOnlyWhenNoneIsUnderWay)
{
    recorder();
    RecordingRecord stored;
    stored.id = 4;
    stored.title = u"Demo"_s;
    record();
    EXPECT_FALSE(m_recorder->showRecording(stored));
    EXPECT_EQ(m_recorder->phase(), Phase::recording);
    m_recorder->stop();
    EXPECT_FALSE(m_recorder->showRecording(stored));
    waitForOutcome();

    EXPECT_TRUE(m_recorder->showRecording(stored));
    EXPECT_EQ(m_recorder->phase(), Phase::done);
    EXPECT_EQ(m_recorder->record(), stored);
    m_recorder->dismiss();
    EXPECT_EQ(m_recorder->phase(), Phase::idle);
}

// At quit a recording under way is saved as Stop saves it, and one being
// saved is stored, with no window shown; `done` comes once it is stored.
TEST_F(ScreenRecorderTest, QuittingDuringARecordingOrItsSavingStoresItWithoutAWindow)
{
    for (const bool saving : {false, true}) {
        SCOPED_TRACE(saving ? "while saving" : "while recording");
        db().write([](Connection& writer) { writer.execute("DELETE FROM recording"); });
        m_showResult = 0;
        recorder();
        recordFrames();
        if (saving)
            m_recorder->stop();
        bool done = false;
        m_recorder->stopForQuit([&] { done = true; });
        EXPECT_FALSE(done) << "it waits for the finishing";
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 20'000));

        EXPECT_EQ(m_recorder->phase(), Phase::done) << m_recorder->failure().toStdString();
        EXPECT_EQ(m_showResult, 0);
        expectOneListedMovie();
        EXPECT_TRUE(workFiles().isEmpty()) << workFiles().join(u' ').toStdString();
    }
}

// When the quit's wait runs out, what is on disk stays: a raw movie whose
// mixdown was under way, a final file not yet stored, or the raw movie of a
// recording still running when the recorder went. The next start mixes or
// stores it, lists it, and says so once.
TEST_F(ScreenRecorderTest, WhatAQuitLeftUnsavedIsStoredAtTheNextStart)
{
    enum class Left { mixing, mixed, recording };
    for (const Left left : {Left::mixing, Left::mixed, Left::recording}) {
        SCOPED_TRACE(int(left));
        db().write([](Connection& writer) { writer.execute("DELETE FROM recording"); });
        recorder();
        recordFrames();
        bool done = false;
        if (left == Left::mixing) {
            m_holdMixdown = true;
            m_mixdownEntered = false;
            m_recorder->stopForQuit([&] { done = true; });
            ASSERT_TRUE(QTest::qWaitFor([&] { return m_mixdownEntered.load(); }, 20'000));
            m_recorder->abandonForQuit();
        } else if (left == Left::mixed) {
            m_recorder->stopForQuit([&] { done = true; });
            // Mixed and kept; its row would be stored on the main thread,
            // which does not get to it before the recorder goes.
            const QRegularExpression kept(u"^Tavrik recording .*\\.mp4$"_s);
            const auto until = std::chrono::steady_clock::now() + 20s;
            while (!(workFiles().size() == 1 && !workFiles().filter(kept).isEmpty()) && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(1ms);
            ASSERT_EQ(workFiles().filter(kept).size(), 1) << workFiles().join(u' ').toStdString();
            m_recorder->abandonForQuit();
        }
        m_recorder.reset();
        m_holdMixdown = false;
        EXPECT_FALSE(done);
        ASSERT_TRUE(db().recordings().recordings().isEmpty());
        ASSERT_EQ(workFiles().size(), 1) << workFiles().join(u' ').toStdString();
        EXPECT_TRUE(RecordingLibrary::isKeptName(workFiles()[0])) << workFiles()[0].toStdString();
        EXPECT_EQ(m_library.sweepWork(m_clock.now().addDays(8)), 0) << "kept out of the sweep";

        startAgainAndStoreLeftovers();
        expectOneListedMovie();
        ASSERT_EQ(m_told.size(), 1);
        EXPECT_EQ(m_told[0].first, u"Screen recording saved"_s);
        EXPECT_EQ(m_told[0].second, u"A screen recording that was not saved when Tavrik last ran is now in Recordings."_s);
        EXPECT_TRUE(workFiles().isEmpty()) << workFiles().join(u' ').toStdString();
        m_told.clear();
        m_recorder->storeLeftovers();
        QCoreApplication::processEvents();
        EXPECT_TRUE(m_told.isEmpty()) << "told once";
    }
}

// A finished movie whose row cannot be stored stays where the message says,
// out of the sweep, and is stored at the next start.
TEST_F(ScreenRecorderTest, AMovieWhoseRowFailsIsKeptWhereTheMessageSaysAndStoredAtTheNextStart)
{
    recorder();
    m_saveFailure = true;
    recordFrames();
    m_recorder->stop();
    waitForOutcome();

    ASSERT_EQ(m_recorder->phase(), Phase::failed);
    const QStringList kept = workFiles();
    ASSERT_EQ(kept.size(), 1) << kept.join(u' ').toStdString();
    const QString movie = m_library.folder() + u"/.work/"_s + kept[0];
    EXPECT_EQ(m_recorder->failure(), u"The recording could not be saved: database is locked. Its movie is kept at "_s + movie
                                         + u", and Tavrik saves it when it starts again."_s);
    EXPECT_FALSE(test::readStreams(movie).empty()) << "a whole movie a person can open";
    EXPECT_EQ(m_library.sweepWork(m_clock.now().addDays(8)), 0);
    EXPECT_TRUE(QFileInfo::exists(movie));

    m_saveFailure = false;
    startAgainAndStoreLeftovers();
    expectOneListedMovie();
    ASSERT_EQ(m_told.size(), 1);
    EXPECT_EQ(m_told[0].first, u"Screen recording saved"_s);
    EXPECT_FALSE(QFileInfo::exists(movie));
}

// A kept raw movie that cannot be mixed down stays where the notice says,
// however long, and each start tries it again: one whose cause passed (a
// full disk) is stored then, one that is no movie is named again. So is a
// movie an earlier version set aside as "(not saved)".
TEST_F(ScreenRecorderTest, ALeftoverThatCannotBeMixedStaysNamedAndIsTriedAtEachStart)
{
    recorder();
    recordFrames();
    m_recorder.reset(); // the raw movie of the running recording is kept
    ASSERT_EQ(workFiles().size(), 1);
    const QString work = m_library.folder() + u"/.work/"_s;
    const QString raw = work + workFiles()[0];
    const QString broken = work + u"Tavrik recording 2020-01-01T10.00.00.mov"_s;
    const QString earlier = work + u"Tavrik recording 2020-01-01T09.00.00 (not saved).mov"_s;
    ASSERT_TRUE(QFile::copy(raw, earlier));
    {
        QFile file(broken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a movie");
    }
    const auto notStoredLine = [](const QString& reason, const QString& path) {
        return u"A screen recording could not be saved: "_s + reason + u" Its movie is kept at "_s + path
            + u", and Tavrik tries again when it starts again."_s;
    };

    m_diskFull = true;
    startAgainAndStoreLeftovers();
    ASSERT_EQ(m_told.size(), 1);
    EXPECT_EQ(m_told[0].first, u"Screen recording not saved"_s);
    const QString full = u"cannot write the recording: No space left on device."_s;
    EXPECT_EQ(m_told[0].second,
              QStringList({notStoredLine(full, earlier), notStoredLine(full, broken), notStoredLine(full, raw)}).join(u'\n'));
    EXPECT_TRUE(db().recordings().recordings().isEmpty());
    EXPECT_EQ(sweepAMonthLater(), 0);
    EXPECT_EQ(workFiles().size(), 3) << workFiles().join(u' ').toStdString();

    m_diskFull = false;
    startAgainAndStoreLeftovers();
    ASSERT_EQ(m_told.size(), 1);
    EXPECT_EQ(m_told[0].first, u"Screen recording not saved"_s);
    const QStringList lines = m_told[0].second.split(u'\n');
    ASSERT_EQ(lines.size(), 2) << m_told[0].second.toStdString();
    EXPECT_EQ(lines[0], u"2 screen recordings that were not saved when Tavrik last ran are now in Recordings."_s);
    EXPECT_TRUE(lines[1].startsWith(u"A screen recording could not be saved: "_s)) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].endsWith(u" Its movie is kept at "_s + broken + u", and Tavrik tries again when it starts again."_s))
        << lines[1].toStdString();
    EXPECT_EQ(db().recordings().recordings().size(), 2);
    EXPECT_EQ(workFiles(), QStringList{QFileInfo(broken).fileName()});
    EXPECT_EQ(sweepAMonthLater(), 0);
    EXPECT_TRUE(QFileInfo::exists(broken));
}

} // namespace
