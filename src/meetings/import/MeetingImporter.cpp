#include "meetings/import/MeetingImporter.h"

#include "models/ResourceGovernor.h"
#include "common/Clock.h"
#include "common/Log.h"
#include "common/MainThread.h"
#include "database/Database.h"
#include "database/MeetingStore.h"
#include "meetings/MeetingTemplate.h"
#include "meetings/TranscriptionChannel.h"
#include "meetings/import/MeetingPackage.h"
#include "platform/audio/AudioFilesFfmpeg.h"
#include "platform/files/FileDates.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <chrono>
#include <thread>

namespace tavrik {

namespace {

using namespace std::chrono_literals;

constexpr auto kProgressInterval = 500ms;
constexpr auto kInFlightPause = 100ms;

AudioFiles& ffmpegFiles()
{
    static AudioFilesFfmpeg files;
    return files;
}

bool isMeetingTemplate(const QString& raw)
{
    for (MeetingTemplate candidate : {MeetingTemplate::general, MeetingTemplate::oneOnOne, MeetingTemplate::sales, MeetingTemplate::standup,
                                      MeetingTemplate::interview, MeetingTemplate::lecture}) {
        if (rawValue(candidate) == raw)
            return true;
    }
    return false;
}

// Store calls whose failure the import rides over.
template <class F>
bool attempt(const char* what, F&& call)
{
    try {
        call();
        return true;
    } catch (const std::exception& e) {
        qCWarning(lcApp, "Meeting import: %s failed: %s", what, e.what());
        return false;
    }
}

} // namespace

MeetingImporter::MeetingImporter()
    : MeetingImporter(Options{})
{
}

MeetingImporter::MeetingImporter(Options options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
{
    if (!m_options.audioFiles)
        m_options.audioFiles = &ffmpegFiles();
    if (!m_options.governor)
        m_options.governor = &ResourceGovernor::shared();
    if (!m_options.clock)
        m_options.clock = &Clock::system();
}

MeetingImporter::~MeetingImporter()
{
    m_cancellation.cancel();
}

MeetingImporter& MeetingImporter::shared()
{
    static MeetingImporter* const importer = [] {
        auto* made = new MeetingImporter();
        if (QCoreApplication* app = QCoreApplication::instance(); app && made->thread() != app->thread())
            made->moveToThread(app->thread());
        return made;
    }();
    return *importer;
}

void MeetingImporter::setHooks(Hooks hooks)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    m_hooks = std::move(hooks);
}

bool MeetingImporter::speechModelAvailable() const
{
    return m_hooks.makeChannel && m_hooks.speechModelInstalled && m_hooks.speechModelInstalled();
}

void MeetingImporter::importRecording(const QString& path)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (m_hooks.showMeetings)
        m_hooks.showMeetings();
    if (!speechModelAvailable()) {
        setStatus(Status::failed(QString::fromUtf8(kNoModelMessage)));
        return;
    }
    if (m_running) {
        setStatus(Status::failed(QString::fromUtf8(kBusyMessage)));
        return;
    }
    startImport(path);
}

void MeetingImporter::chooseRecording()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (!speechModelAvailable()) {
        setStatus(Status::failed(QString::fromUtf8(kNoModelMessage)));
        return;
    }
    if (!m_hooks.chooseFile)
        return;
    const std::optional<QString> chosen = m_hooks.chooseFile();
    if (chosen && !chosen->isEmpty())
        startImport(*chosen);
}

void MeetingImporter::startImport(const QString& path)
{
    if (m_running)
        return;
    std::shared_ptr<Database> database = m_hooks.database ? m_hooks.database() : nullptr;
    if (!database)
        return;
    const QString name = QFileInfo(path).completeBaseName();
    m_running = true;
    setStatus(Status::importing(name, 0));

    QPointer<MeetingImporter> self(this);
    Run run;
    run.path = path;
    run.name = name;
    run.language = m_hooks.meetingLanguage ? m_hooks.meetingLanguage() : QString::fromLatin1(kAutoLanguage);
    run.database = std::move(database);
    run.audioFiles = m_options.audioFiles;
    run.clock = m_options.clock;
    run.makeChannel = m_hooks.makeChannel;
    run.cancellation = m_cancellation;
    run.reportProgress = [this, self](const QString& name, double progress) {
        runOnMain(self, [this, name, progress] { reportProgress(name, progress); });
    };
    runInBackground(m_options.runner, [this, self, run = std::move(run)] {
        Outcome outcome;
        try {
            outcome = runImport(run);
        } catch (const std::exception& e) {
            qCWarning(lcApp, "Meeting import failed: %s", e.what());
            outcome = Outcome::failure(QString::fromUtf8(kNotCreatedMessage));
        }
        runOnMain(self, [this, outcome] { applyOutcome(outcome); });
    });
}

void MeetingImporter::reportProgress(const QString& name, double progress)
{
    // A report that arrives after the outcome, or after a message replaced
    // the progress, changes nothing.
    if (m_status.isImporting())
        setStatus(Status::importing(name, progress));
}

void MeetingImporter::applyOutcome(const Outcome& outcome)
{
    m_running = false;
    if (outcome.kind == Outcome::Kind::failure) {
        setStatus(Status::failed(outcome.message));
        return;
    }
    setStatus(Status::idle());
    const std::int64_t id = outcome.meetingID;
    if (m_hooks.reloadMeetings)
        runOnMain(m_hooks.reloadMeetings);
    if (m_hooks.showMeeting)
        runOnMain([show = m_hooks.showMeeting, id] { show(id); });
    if (outcome.kind == Outcome::Kind::success && m_hooks.meetingEnded)
        m_hooks.meetingEnded(id, false, outcome.userTitle);
}

void MeetingImporter::setStatus(Status status)
{
    const bool changed = !(status == m_status);
    m_status = std::move(status);
    // Also while a message hides a run that is still going.
    m_options.governor->setBusy(m_running || m_status.isImporting(), ResourceGovernor::Busy::importing);
    if (changed)
        emit statusChanged();
}

std::optional<MeetingPackage> MeetingImporter::readPackage(const QString& path)
{
    return readPackage(path, ffmpegFiles());
}

std::optional<MeetingPackage> MeetingImporter::readPackage(const QString& path, AudioFiles& files)
{
    std::optional<QStringList> items;
    try {
        items = files.metadata(path, QString::fromLatin1(AudioFiles::kMpeg4Audio));
    } catch (const std::exception&) {
        // As every other failure here: no package.
    }
    if (!items)
        return std::nullopt;
    for (const QString& item : *items) {
        if (std::optional<MeetingPackage> package = MeetingPackage::fromMetadataValue(item))
            return package;
    }
    return std::nullopt;
}

MeetingImporter::Outcome MeetingImporter::runImport(const Run& run)
{
    AudioFiles& files = run.audioFiles ? *run.audioFiles : ffmpegFiles();
    const Clock& clock = run.clock ? *run.clock : Clock::system();
    const std::unique_ptr<AudioFileReader> reader = files.openForReading(run.path);
    if (!reader || reader->processingFormat().sampleRate <= 0)
        return Outcome::failure(QString::fromUtf8(kNoAudioMessage));
    const int rate = reader->processingFormat().sampleRate;
    // A declared length of 0 only means the container does not say, so the
    // first second is read: a file that gives no frames is refused before
    // any row (and its meeting events) exists.
    std::optional<PcmBuffer> first;
    try {
        first = reader->read(rate);
    } catch (const AudioFileError& e) {
        qCWarning(lcApp, "Meeting import: the recording could not be read: %s", e.what());
    }
    if (!first || first->isEmpty())
        return Outcome::failure(QString::fromUtf8(kNoAudioMessage));
    const double declaredSeconds = double(reader->length()) / rate;

    const std::optional<QDateTime> created = fileCreationDate(run.path);
    const std::optional<MeetingPackage> package = readPackage(run.path, files);
    MeetingStore& meetings = run.database->meetings();

    if (package) {
        std::optional<std::int64_t> existing;
        attempt("looking for the meeting", [&] { existing = meetings.meetingID(package->startedAt); });
        if (existing)
            return Outcome::alreadyImported(*existing);
    }

    const QDateTime start = package ? package->startedAt : created ? *created : clock.now().addMSecs(-qint64(declaredSeconds * 1000));
    std::int64_t id = 0;
    if (!attempt("inserting the meeting", [&] { id = meetings.insertMeeting(start, run.language, std::nullopt); }))
        return Outcome::failure(QString::fromUtf8(kNotCreatedMessage));

    ImportChannelRequest request;
    request.database = run.database;
    request.meetingID = id;
    request.bufferStart = start;
    request.language = run.language;
    ImportChannel channel;
    if (run.makeChannel)
        attempt("making the transcription channel", [&] { channel = run.makeChannel(request); });
    if (!channel.channel) {
        // Without a channel the row could only end up empty.
        attempt("removing the meeting", [&] { meetings.deleteMeeting(id); });
        return Outcome::failure(QString::fromUtf8(kNoModelMessage));
    }

    // One second at a time; a read error keeps what was read so far.
    std::optional<Clock::MonotonicTime> lastReport;
    bool reachedEnd = false;
    while (!run.cancellation.isCancelled()) {
        while (channel.inFlight && channel.inFlight() > 1 && !run.cancellation.isCancelled())
            std::this_thread::sleep_for(kInFlightPause);
        PcmBuffer buffer;
        if (first) {
            buffer = std::move(*first);
            first.reset();
        } else {
            try {
                buffer = reader->read(rate);
            } catch (const AudioFileError& e) {
                qCWarning(lcApp, "Meeting import: the recording could not be read to its end: %s", e.what());
                break;
            }
        }
        if (buffer.isEmpty()) {
            reachedEnd = true;
            // The reports are spaced out, so the last one may have been
            // skipped; the bar fills before the last chunks are transcribed.
            if (run.reportProgress)
                run.reportProgress(run.name, 1.0);
            break;
        }
        channel.channel->append(buffer);
        const Clock::MonotonicTime now = clock.monotonicNow();
        if (run.reportProgress && (!lastReport || now - *lastReport > kProgressInterval)) {
            lastReport = now;
            const std::int64_t length = reader->length();
            run.reportProgress(run.name, length > 0 ? std::clamp(double(reader->framePosition()) / double(length), 0.0, 1.0) : 0.0);
        }
    }

    channel.channel->finish(std::chrono::milliseconds(std::int64_t(kFinishTimeoutSeconds * 1000)));
    // What finish gave up waiting for still lands before the meeting is judged empty.
    channel.channel->whenIdle();

    // Some containers only estimate their length: once read to the end, the
    // frames read are the length.
    const std::int64_t framesRead = reader->framePosition();
    const std::int64_t frames = reachedEnd ? framesRead : std::max(reader->length(), framesRead);
    const double duration = double(frames) / rate;
    attempt("ending the meeting", [&] { meetings.endMeeting(id, start.addMSecs(qint64(duration * 1000))); });

    bool deleted = false;
    attempt("removing an empty meeting", [&] { deleted = meetings.deleteMeetingIfEmpty(id); });
    if (deleted)
        return Outcome::failure(QString::fromUtf8(kNoSpeechMessage));

    const QString packageTitle = package && package->title ? package->title->trimmed() : QString();
    const bool userTitle = !packageTitle.isEmpty();
    attempt("naming the meeting", [&] { meetings.renameMeeting(id, userTitle ? packageTitle : run.name); });
    if (package) {
        if (package->template_ && isMeetingTemplate(*package->template_))
            attempt("setting the template", [&] { meetings.setMeetingTemplate(id, package->template_); });
        if (const std::optional<QString> notes = package->noteText())
            attempt("storing the notes", [&] { meetings.setMeetingNotes(id, notes->trimmed()); });
    }
    qCInfo(lcApp, "Recording imported: %lld s, from iPhone: %s", static_cast<long long>(duration), package ? "true" : "false");
    return Outcome::success(id, userTitle);
}

} // namespace tavrik
