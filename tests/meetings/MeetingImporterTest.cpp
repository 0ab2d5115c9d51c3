// Recordings made by the ffmpeg tool imported into a real encrypted store
// through a scripted transcription channel that writes one line per stretch
// of sound; the importer's guards, its one-run-at-a-time rule and the busy
// reason it holds.
#include "meetings/import/MeetingImporter.h"

#include "models/ResourceGovernor.h"
#include "common/Clock.h"
#include "database/EventCapture.h"
#include "common/SecureBytes.h"
#include "database/Database.h"
#include "database/MeetingStore.h"
#include "meetings/TranscriptionChannel.h"
#include "meetings/import/MeetingPackage.h"
#include "platform/audio/AudioFilesFake.h"
#include "platform/files/FileDates.h"

#include "support/MediaFixtures.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrik {
namespace {

using namespace Qt::Literals::StringLiterals;
using Status = MeetingImporter::Status;

// Holds appends back until opened.
class Gate {
public:
    void close()
    {
        std::lock_guard lock(m_mutex);
        m_open = false;
    }
    void open()
    {
        {
            std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_changed.notify_all();
    }
    void pass()
    {
        std::unique_lock lock(m_mutex);
        m_waiting = true;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_open; });
    }
    bool someoneWaiting()
    {
        std::lock_guard lock(m_mutex);
        return m_waiting;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = true;
    bool m_waiting = false;
};

// Writes one transcript line per stretch of buffers with sound, dated from
// the request's start, when finished.
class ScriptedChannel final : public TranscriptionChannel {
public:
    ScriptedChannel(ImportChannelRequest request, Gate& gate)
        : m_request(std::move(request))
        , m_gate(gate)
    {
    }

    QString name() const override { return u"others"_s; }
    void setTee(std::shared_ptr<MeetingAudioWriter>) override {}
    void setOnSegment(SegmentCallback) override {}
    SegmentCallback onSegment() const override { return {}; }
    QString diagnostics() const override { return {}; }

    void append(const PcmBuffer& buffer) override
    {
        m_gate.pass();
        std::lock_guard lock(m_mutex);
        const double seconds = double(buffer.frameCount()) / buffer.format.sampleRate;
        if (hasSound(buffer) && !m_soundSince)
            m_soundSince = m_received;
        else if (!hasSound(buffer))
            closeStretch();
        m_received += seconds;
    }

    void finish(std::chrono::milliseconds) override
    {
        std::lock_guard lock(m_mutex);
        closeStretch();
        m_finished = true;
        for (const auto& [from, to] : m_stretches) {
            TranscriptSegment line;
            line.meetingID = m_request.meetingID;
            line.at = m_request.bufferStart.addMSecs(qint64(from * 1000));
            line.endAt = m_request.bufferStart.addMSecs(qint64(to * 1000));
            line.speaker = u"others-1"_s;
            line.text = u"sound"_s;
            m_request.database->meetings().insertTranscriptSegment(line);
        }
    }

    double received() const
    {
        std::lock_guard lock(m_mutex);
        return m_received;
    }
    bool finished() const
    {
        std::lock_guard lock(m_mutex);
        return m_finished;
    }
    const ImportChannelRequest& request() const { return m_request; }

private:
    void closeStretch()
    {
        if (m_soundSince)
            m_stretches.emplace_back(*m_soundSince, m_received);
        m_soundSince.reset();
    }

    const ImportChannelRequest m_request;
    Gate& m_gate;
    mutable std::mutex m_mutex;
    double m_received = 0; // seconds
    std::optional<double> m_soundSince;
    std::vector<std::pair<double, double>> m_stretches;
    bool m_finished = false;
};

class MeetingImporterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        SecureBytes key(32);
        for (std::size_t i = 0; i < key.size(); ++i)
            key.data()[i] = static_cast<std::uint8_t>(i * 5 + 3);
        m_db = std::make_shared<Database>(m_dir.filePath(u"tavrik.sqlite"_s), key);
        makeImporter(nullptr);
    }

    void TearDown() override
    {
        m_gate.open();
        if (m_importer)
            waitForRun();
    }

    void makeImporter(AudioFiles* files)
    {
        m_importer = std::make_unique<MeetingImporter>(MeetingImporter::Options{files, &m_governor, &m_clock, nullptr});
        QObject::connect(m_importer.get(), &MeetingImporter::statusChanged, [this] { m_statuses.push_back(m_importer->status()); });
        MeetingImporter::Hooks hooks;
        hooks.database = [this] { return m_db; };
        hooks.speechModelInstalled = [this] { return m_modelInstalled; };
        if (m_language)
            hooks.meetingLanguage = [language = *m_language] { return language; };
        hooks.makeChannel = [this](const ImportChannelRequest& request) {
            if (!m_channelsWork)
                return ImportChannel{};
            auto channel = std::make_shared<ScriptedChannel>(request, m_gate);
            m_channels.push_back(channel);
            return ImportChannel{channel, {}};
        };
        hooks.chooseFile = [this] {
            ++m_dialogs;
            return m_chosen;
        };
        hooks.showMeetings = [this] { ++m_meetingsShown; };
        hooks.showMeeting = [this](std::int64_t id) { m_shownMeetings.push_back(id); };
        hooks.meetingEnded = [this](std::int64_t id, bool ambient, bool userTitle) {
            EXPECT_FALSE(ambient);
            m_ended.push_back({id, userTitle});
        };
        m_importer->setHooks(std::move(hooks));
    }

    QString make(const QString& name, const QStringList& arguments)
    {
        const QString error = test::runFfmpeg(arguments + QStringList{m_dir.filePath(name)});
        EXPECT_TRUE(error.isEmpty()) << name.toStdString() << ": " << error.toStdString();
        return m_dir.filePath(name);
    }

    QString tone(const QString& name, const QStringList& metadata = {})
    {
        QStringList arguments = test::tone(3);
        for (const QString& item : metadata)
            arguments << u"-metadata"_s << item;
        return make(name, arguments + QStringList{u"-c:a"_s, u"aac"_s, u"-f"_s, u"ipod"_s});
    }

    QString write(const QString& name, const QByteArray& bytes)
    {
        QFile file(m_dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }

    // Runs the event loop until the run's outcome and the window calls it
    // queued have been applied; false when it did not end in time.
    bool waitForRun(int timeoutMs = 60'000)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (m_importer->isRunning() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::processEvents();
        return !m_importer->isRunning();
    }

    Status import(const QString& path)
    {
        m_importer->importRecording(path);
        EXPECT_TRUE(waitForRun());
        return m_importer->status();
    }

    QList<MeetingRecord> meetings() { return m_db->meetings().meetings(100); }

    QTemporaryDir m_dir;
    std::shared_ptr<Database> m_db;
    ManualClock m_clock{QDateTime(QDate(2025, 6, 1), QTime(12, 0), Qt::UTC)};
    ResourceGovernor m_governor{{&m_clock, u"/nonexistent/pressure"_s}};
    Gate m_gate;
    std::unique_ptr<MeetingImporter> m_importer;
    bool m_modelInstalled = true;
    std::optional<QString> m_language = u"tr-TR"_s; // the setting; nothing: not wired
    bool m_channelsWork = true;
    std::optional<QString> m_chosen;
    int m_dialogs = 0;
    int m_meetingsShown = 0;
    std::vector<std::shared_ptr<ScriptedChannel>> m_channels;
    std::vector<std::int64_t> m_shownMeetings;
    std::vector<std::pair<std::int64_t, bool>> m_ended;
    std::vector<Status> m_statuses;
};

#define REQUIRE_FFMPEG()                                                                                                                   \
    if (!test::haveFfmpeg())                                                                                                               \
    GTEST_SKIP() << "the ffmpeg tool is not installed (Debian package ffmpeg)"

TEST_F(MeetingImporterTest, ImportsEachKindOfRecordingAsAMeetingDatedFromTheFile)
{
    REQUIRE_FFMPEG();
    const QStringList picture{u"-f"_s, u"lavfi"_s, u"-i"_s, u"testsrc=size=64x48:rate=10:duration=3"_s, u"-c:v"_s, u"mpeg4"_s};
    const std::pair<QString, QStringList> cases[] = {
        {u"Team call.m4a"_s, test::tone(3) + QStringList{u"-c:a"_s, u"aac"_s}},
        {u"voice memo.mp3"_s, test::tone(3) + QStringList{u"-c:a"_s, u"libmp3lame"_s}},
        {u"dictation.wav"_s, test::tone(3, 16'000) + QStringList{u"-c:a"_s, u"pcm_s16le"_s}},
        {u"screen.recording.mov"_s, picture + test::tone(3, 48'000) + QStringList{u"-c:a"_s, u"aac"_s}},
    };
    const QDateTime longAgo(QDate(2020, 1, 1), QTime(8, 0), Qt::UTC);
    for (const auto& [name, arguments] : cases) {
        SCOPED_TRACE(name.toStdString());
        const QString path = make(name, arguments);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(longAgo, QFileDevice::FileModificationTime));
        file.close();
        const std::optional<QDateTime> created = fileCreationDate(path);
        ASSERT_TRUE(created);

        EXPECT_EQ(import(path), Status::idle());
        const QList<MeetingRecord> stored = meetings();
        ASSERT_EQ(stored.size(), 1);
        const MeetingRecord& meeting = stored.front();
        EXPECT_EQ(meeting.title, QFileInfo(path).completeBaseName());
        EXPECT_EQ(meeting.language, *m_language);
        // The birth time where the file system keeps one, else the modification time.
        EXPECT_EQ(meeting.startedAt, *created);
        EXPECT_TRUE(meeting.startedAt == longAgo || meeting.startedAt > longAgo.addYears(1));
        ASSERT_TRUE(meeting.endedAt);
        EXPECT_NEAR(meeting.startedAt.msecsTo(*meeting.endedAt) / 1000.0, 3.0, 0.06);
        EXPECT_FALSE(meeting.template_);
        EXPECT_FALSE(meeting.userNotes);
        EXPECT_FALSE(meeting.audioPath);
        EXPECT_FALSE(meeting.audioBytes);

        const QList<TranscriptSegment> lines = m_db->meetings().transcript(*meeting.id);
        ASSERT_EQ(lines.size(), 1);
        EXPECT_EQ(lines.front().at, meeting.startedAt);
        EXPECT_EQ(m_channels.back()->request().bufferStart, meeting.startedAt);
        EXPECT_TRUE(m_channels.back()->finished());
        EXPECT_EQ(m_ended.back(), std::make_pair(*meeting.id, false));
        EXPECT_EQ(m_shownMeetings.back(), *meeting.id);
        EXPECT_TRUE(m_governor.allowsHeavyWork());
        m_db->meetings().deleteMeeting(*meeting.id);
    }
    EXPECT_EQ(m_meetingsShown, 4);
}

TEST_F(MeetingImporterTest, FilesWithoutReadableSpeechLeaveNoMeeting)
{
    REQUIRE_FFMPEG();
    const QString fifo = m_dir.filePath(u"segment.ts"_s);
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString noAudio = QString::fromUtf8(MeetingImporter::kNoAudioMessage);
    struct Case {
        QString path;
        QString message;
        bool channelMade;
    };
    const Case cases[] = {
        {write(u"notes.m4a"_s, "These are my meeting notes, not a recording.\n"), noAudio, false},
        {make(u"silence.m4a"_s, test::silence(3) + QStringList{u"-c:a"_s, u"aac"_s}), QString::fromUtf8(MeetingImporter::kNoSpeechMessage),
         true},
        // Opening the FIFO they name would hang the import for ever.
        {write(u"playlist.m4a"_s, "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10.0,\n" + QFile::encodeName(fifo) + "\n#EXT-X-ENDLIST\n"),
         noAudio, false},
        {write(u"list.mp3"_s, "ffconcat version 1.0\nfile '" + QFile::encodeName(fifo) + "'\n"), noAudio, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const std::size_t channels = m_channels.size();
        m_importer->importRecording(c.path);
        if (!waitForRun(20'000)) {
            const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0)
                ::close(fd);
            FAIL() << "the import did not end";
        }
        EXPECT_EQ(m_importer->status(), Status::failed(c.message));
        EXPECT_TRUE(meetings().isEmpty());
        EXPECT_EQ(m_channels.size(), channels + (c.channelMade ? 1 : 0));
        EXPECT_TRUE(m_governor.allowsHeavyWork());
    }
    // Nothing ever held the FIFO open.
    EXPECT_EQ(::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC), -1);
    EXPECT_EQ(errno, ENXIO);
    EXPECT_TRUE(m_ended.empty());
    EXPECT_TRUE(m_shownMeetings.empty());
}

TEST_F(MeetingImporterTest, PhoneRecordingTakesStartTitleTemplateAndNotesFromItsPackage)
{
    REQUIRE_FFMPEG();
    MeetingPackage base;
    base.startedAt = QDateTime(QDate(2025, 3, 14), QTime(9, 30), Qt::UTC);
    base.duration = 3;
    base.source = u"phone"_s;
    struct Case {
        const char* what;
        std::optional<QString> title;
        std::optional<QString> templateName;
        std::optional<QString> notes;
        QList<MeetingPackage::Marker> markers;
        QString expectedTitle;
        bool userTitle;
        std::optional<QString> expectedTemplate;
        std::optional<QString> expectedNotes;
    };
    const Case cases[] = {
        {"everything",
         u"  Weekly sync \n"_s,
         u"standup"_s,
         u" Ask about the budget "_s,
         {{QUuid::createUuid(), 75.9, u"Decision"_s}},
         u"Weekly sync"_s,
         true,
         u"standup"_s,
         u"Ask about the budget\n\nMarked moments:\n- 1:15 Decision"_s},
        {"blank title, unknown template", u"  "_s, u"retro"_s, std::nullopt, {}, u"phone-2"_s, false, std::nullopt, std::nullopt},
        {"nothing optional", std::nullopt, std::nullopt, std::nullopt, {}, u"phone-3"_s, false, std::nullopt, std::nullopt},
    };
    int day = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MeetingPackage package = base;
        package.startedAt = base.startedAt.addDays(day++);
        package.title = c.title;
        package.template_ = c.templateName;
        package.notes = c.notes;
        package.markers = c.markers;
        const QString path = tone(u"phone-%1.tavrik"_s.arg(day), {u"comment="_s + package.metadataValue()});

        EXPECT_EQ(import(path), Status::idle());
        const std::optional<std::int64_t> id = m_db->meetings().meetingID(package.startedAt);
        ASSERT_TRUE(id);
        const std::optional<MeetingRecord> meeting = m_db->meetings().meeting(*id);
        ASSERT_TRUE(meeting);
        EXPECT_EQ(meeting->startedAt, package.startedAt);
        EXPECT_EQ(meeting->title, c.title ? c.expectedTitle : u"phone-%1"_s.arg(day));
        EXPECT_EQ(meeting->template_, c.expectedTemplate);
        EXPECT_EQ(meeting->userNotes, c.expectedNotes);
        EXPECT_EQ(m_ended.back(), std::make_pair(*id, c.userTitle));
        ASSERT_EQ(m_db->meetings().transcript(*id).size(), 1);
        EXPECT_EQ(m_db->meetings().transcript(*id).front().at, package.startedAt);
    }
}

TEST_F(MeetingImporterTest, PhoneRecordingAlreadyImportedWithinOneSecondIsShownNotStoredAgain)
{
    REQUIRE_FFMPEG();
    MeetingPackage package;
    package.startedAt = QDateTime(QDate(2025, 3, 14), QTime(9, 30), Qt::UTC);
    package.duration = 3;
    package.source = u"phone"_s;
    const QString phone = tone(u"phone.tavrik"_s, {u"comment="_s + package.metadataValue()});
    const QString plain = tone(u"plain.m4a"_s);
    struct Case {
        const char* what;
        QString path;
        std::optional<qint64> existingOffsetMs; // an earlier meeting's start, from the package's
        bool duplicate;
    };
    const Case cases[] = {
        {"one second apart", phone, 1000, true},
        {"one and a half seconds apart", phone, -1500, false},
        // Without a package there is nothing to recognise it by.
        {"plain recording twice", plain, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const MeetingRecord& meeting : meetings())
            m_db->meetings().deleteMeeting(*meeting.id);
        std::optional<std::int64_t> existing;
        if (c.existingOffsetMs) {
            existing = m_db->meetings().insertMeeting(package.startedAt.addMSecs(*c.existingOffsetMs), u"en-US"_s);
            m_db->meetings().endMeeting(*existing, package.startedAt.addSecs(60));
        } else {
            ASSERT_EQ(import(c.path), Status::idle());
            existing = *meetings().front().id;
        }
        const std::size_t channels = m_channels.size();
        const std::size_t ended = m_ended.size();

        EXPECT_EQ(import(c.path), Status::idle());
        EXPECT_EQ(meetings().size(), c.duplicate ? 1 : 2);
        EXPECT_EQ(m_channels.size(), channels + (c.duplicate ? 0 : 1));
        EXPECT_EQ(m_ended.size(), ended + (c.duplicate ? 0 : 1));
        EXPECT_EQ(m_shownMeetings.back() == *existing, c.duplicate);
    }
}

TEST_F(MeetingImporterTest, OneImportAtATimeAndBusyUntilItEnds)
{
    REQUIRE_FFMPEG();
    const QString first = tone(u"first.m4a"_s);
    const QString second = tone(u"second.m4a"_s);
    m_gate.close();
    m_importer->importRecording(first);
    EXPECT_EQ(m_importer->status(), Status::importing(u"first"_s, 0));
    EXPECT_FALSE(m_governor.allowsHeavyWork());
    QDeadlineTimer deadline(30'000);
    while (!m_gate.someoneWaiting() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(m_gate.someoneWaiting());

    m_importer->importRecording(second);
    const Status busy = Status::failed(QString::fromUtf8(MeetingImporter::kBusyMessage));
    EXPECT_EQ(m_importer->status(), busy);
    EXPECT_TRUE(m_importer->isRunning());
    // The message hides the progress, not the run: heavy work still waits.
    EXPECT_FALSE(m_governor.allowsHeavyWork());
    // The window's button while it runs: no second import.
    m_chosen = second;
    m_importer->chooseRecording();
    EXPECT_EQ(m_dialogs, 1);
    EXPECT_EQ(m_importer->status(), busy);

    m_statuses.clear();
    m_gate.open();
    ASSERT_TRUE(waitForRun());
    // Progress from the first run no longer shows once the message replaced it.
    ASSERT_FALSE(m_statuses.empty());
    for (const Status& status : m_statuses)
        EXPECT_FALSE(status.isImporting());
    EXPECT_EQ(m_importer->status(), Status::idle());
    EXPECT_EQ(m_channels.size(), 1u);
    ASSERT_EQ(meetings().size(), 1);
    EXPECT_EQ(meetings().front().title, u"first"_s);
    EXPECT_TRUE(m_governor.allowsHeavyWork());

    // Once it has ended the next file imports.
    EXPECT_EQ(import(second), Status::idle());
    EXPECT_EQ(meetings().size(), 2);
}

TEST_F(MeetingImporterTest, GuardsComeFirstModelThenStorage)
{
    const QString unreadable = write(u"notes.m4a"_s, "not a recording");
    const Status noModel = Status::failed(QString::fromUtf8(MeetingImporter::kNoModelMessage));

    m_modelInstalled = false;
    m_importer->importRecording(unreadable);
    EXPECT_EQ(m_importer->status(), noModel);
    EXPECT_EQ(m_meetingsShown, 1);
    m_importer->chooseRecording();
    EXPECT_EQ(m_dialogs, 0);
    EXPECT_FALSE(m_importer->isRunning());

    // Storage not open: nothing starts, the dialog still opens.
    m_modelInstalled = true;
    m_db.reset();
    m_chosen = unreadable;
    m_importer->importRecording(unreadable);
    m_importer->chooseRecording();
    EXPECT_EQ(m_dialogs, 1);
    EXPECT_FALSE(m_importer->isRunning());
    EXPECT_EQ(m_importer->status(), noModel);
    EXPECT_TRUE(m_channels.empty());
    EXPECT_TRUE(m_governor.allowsHeavyWork());
}

TEST_F(MeetingImporterTest, MeetingTakesTheLanguageSettingAsTheImportStarts)
{
    AudioFilesFake files;
    std::vector<float> samples(16'000 * 2);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.3f * float(std::sin(double(i) * 0.17));
    files.add(u"/recordings/call.m4a"_s, {PcmBuffer::fromFloats(samples, 16'000, 1), std::nullopt, std::nullopt, std::nullopt});
    const struct {
        std::optional<QString> setting;
        QString stored;
    } cases[] = {
        {u"en-US"_s, u"en-US"_s},
        {u"tr-TR"_s, u"tr-TR"_s},
        {u"auto"_s, u"auto"_s},
        {std::nullopt, u"auto"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting.value_or(u"not wired"_s).toStdString());
        m_language = c.setting;
        makeImporter(&files);
        EXPECT_EQ(import(u"/recordings/call.m4a"_s), Status::idle());
        const QList<MeetingRecord> stored = meetings();
        ASSERT_EQ(stored.size(), 1);
        EXPECT_EQ(stored.front().language, c.stored);
        m_db->meetings().deleteMeeting(*stored.front().id);
    }
}

TEST_F(MeetingImporterTest, FileThatGivesNoFramesIsRefusedBeforeAnyRow)
{
    AudioFilesFake files;
    makeImporter(&files);
    std::vector<float> samples(16'000 * 2, 0.3f);
    const PcmBuffer sound = PcmBuffer::fromFloats(samples, 16'000, 1);
    // Opens, then fails on its first frame.
    files.add(u"/recordings/empty.m4a"_s, {sound, std::nullopt, 0, std::nullopt});
    // Declares no length (0) yet has sound: not refused.
    files.add(u"/recordings/undeclared.m4a"_s, {sound, 0, std::nullopt, std::nullopt});

    test::EventCapture events({EventBus::Kind::meeting});
    EXPECT_EQ(import(u"/recordings/empty.m4a"_s), Status::failed(QString::fromUtf8(MeetingImporter::kNoAudioMessage)));
    EXPECT_TRUE(events.events().empty()) << "no meeting was started, not even for a moment";
    EXPECT_TRUE(m_channels.empty());
    EXPECT_TRUE(meetings().isEmpty());

    EXPECT_EQ(import(u"/recordings/undeclared.m4a"_s), Status::idle());
    ASSERT_EQ(meetings().size(), 1);
    EXPECT_DOUBLE_EQ(m_channels.back()->received(), 2.0);
    EXPECT_EQ(meetings().front().startedAt.msecsTo(*meetings().front().endedAt), 2000);
}

TEST_F(MeetingImporterTest, ReadErrorKeepsTheSoundBeforeItAndAMissingChannelLeavesNoRow)
{
    AudioFilesFake files;
    makeImporter(&files);
    std::vector<float> samples(16'000 * 5);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.3f * float(std::sin(double(i) * 0.17));
    files.add(u"/recordings/broken.m4a"_s, {PcmBuffer::fromFloats(samples, 16'000, 1), std::nullopt, 16'000 * 2, std::nullopt});

    EXPECT_EQ(import(u"/recordings/broken.m4a"_s), Status::idle());
    ASSERT_EQ(meetings().size(), 1);
    const MeetingRecord meeting = meetings().front();
    EXPECT_DOUBLE_EQ(m_channels.back()->received(), 2.0);
    EXPECT_EQ(m_db->meetings().transcript(*meeting.id).size(), 1);
    // The file's own length, not the part read.
    EXPECT_EQ(meeting.startedAt.msecsTo(*meeting.endedAt), 5000);
    // No creation date and no package: the present moment minus the length.
    EXPECT_EQ(meeting.startedAt, m_clock.now().addSecs(-5));

    m_channelsWork = false;
    EXPECT_EQ(import(u"/recordings/broken.m4a"_s), Status::failed(QString::fromUtf8(MeetingImporter::kNoModelMessage)));
    EXPECT_EQ(meetings().size(), 1);
}

} // namespace
} // namespace tavrik
