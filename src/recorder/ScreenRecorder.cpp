#include "recorder/ScreenRecorder.h"

#include "common/Log.h"
#include "common/MainThread.h"
#include "common/FailureSentence.h"
#include "platform/audio/AudioCapture.h"
#include "recorder/Mixdown.h"
#include "recorder/RecorderError.h"
#include "recorder/RecordingLibrary.h"

#include <QPointer>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include <unistd.h>

namespace tavrik {
namespace {

constexpr std::chrono::microseconds kFrameInterval{1'000'000 / 30};
constexpr Clock::Duration kTick{1000};

// A new file of unpredictable name in the private work folder; `path` is set
// to where it is.
fileops::Fd createWorkFile(const QString& folder, const QString& base, QString& path)
{
    const fileops::Fd directory = fileops::openFolder(folder);
    QString name;
    fileops::Fd file = fileops::createTemporaryAt(directory.get(), base, name, folder);
    path = folder + QLatin1Char('/') + name;
    return file;
}

RecorderError noDisplay()
{
    return RecorderError(1, QStringLiteral("No display to record."));
}

void call(const std::function<void()>& hook)
{
    if (hook)
        hook();
}

void removeQuietly(const QString& path)
{
    if (::unlink(fileops::native(path).constData()) != 0 && errno != ENOENT)
        qCWarning(lcRecorder, "A work file of the recorder could not be removed: %s", std::strerror(errno));
}

} // namespace

// What a countdown ends in.
struct ScreenRecorder::Pending {
    RecordingTarget target;
    QSet<QString> excluded;
    std::optional<QSize> pixels; // asked of the source when the capture begins when unknown
};

// A running capture. The stream's sink and the audio inputs write into
// `writer` through a plain pointer: both are stopped (and have delivered
// everything) before the writer is finished or destroyed.
struct ScreenRecorder::Capture {
    std::unique_ptr<RecordingWriter> writer;
    std::unique_ptr<RecordingStream> stream;
    std::vector<std::unique_ptr<AudioStream>> audio;
    QString rawPath;
    QString workFolder;

    void stopProducers()
    {
        if (stream)
            stream->stop();
        for (const auto& input : audio)
            input->stop();
    }
};

// The course of one recording. Choosing, the countdown, beginning and
// stopping the capture and saving run on the main thread; the frames and the
// sound reach the writer on the producers' own threads; finishing the writer
// and the mixdown run on a finishing thread of the recorder's own, whose
// outcome comes back through runOnMain.
struct ScreenRecorder::Impl {
    Clock& clock;
    // Each countdown and each choice has a number; a tick or an answer that
    // carries an older one belongs to something already ended.
    int countdown = 0;
    int choice = 0;
    int captureNumber = 0;
    TimerHandle tick;
    std::optional<Capture> capture; // only while recording
    Clock::MonotonicTime startedAt;
    std::thread finisher; // joined before the next one starts and on destruction

    explicit Impl(Clock& clock)
        : clock(clock)
    {
    }
};

ScreenRecorder::ScreenRecorder(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_options(m_services.options)
    , m_impl(std::make_unique<Impl>(m_services.clock ? *m_services.clock : Clock::system()))
{
    if (!m_services.makeWriter) {
        m_services.makeWriter = [](fileops::Fd file, QString path, const RecordingWriter::Config& config) {
            return std::make_unique<RecordingWriter>(std::move(file), std::move(path), config);
        };
    }
    if (!m_services.mixdown)
        m_services.mixdown = &mixdownRecording;
    if (m_options.mode == Mode::window && !recordsWindows())
        m_options.mode = Mode::screen;
}

ScreenRecorder::~ScreenRecorder()
{
    m_impl->tick.cancel();
    if (m_impl->capture) {
        m_impl->capture->stopProducers();
        m_impl->capture->writer.reset();
        removeQuietly(m_impl->capture->rawPath);
    }
    if (m_impl->finisher.joinable())
        m_impl->finisher.join();
}

QSize ScreenRecorder::recordingSize(QSizeF pixels)
{
    double width = pixels.width();
    double height = pixels.height();
    const double longer = std::max(width, height);
    if (longer > kMaxSide) {
        // Multiplied before dividing, so the longer side lands on exactly 1920.
        width = width * kMaxSide / longer;
        height = height * kMaxSide / longer;
    }
    const auto side = [](double value) {
        int whole = value > 0 ? int(std::floor(value)) : 0;
        whole -= whole % 2;
        return std::max(whole, 2);
    };
    return {side(width), side(height)};
}

QString ScreenRecorder::phaseName(Phase phase)
{
    switch (phase) {
    case Phase::idle:
        return QStringLiteral("idle");
    case Phase::choosing:
        return QStringLiteral("choosing");
    case Phase::countdown:
        return QStringLiteral("countdown");
    case Phase::recording:
        return QStringLiteral("recording");
    case Phase::finishing:
        return QStringLiteral("finishing");
    case Phase::done:
        return QStringLiteral("done");
    case Phase::failed:
        return QStringLiteral("failed");
    }
    return {};
}

QString ScreenRecorder::modeName(Mode mode)
{
    switch (mode) {
    case Mode::screen:
        return QStringLiteral("screen");
    case Mode::window:
        return QStringLiteral("window");
    case Mode::area:
        return QStringLiteral("area");
    }
    return {};
}

ScreenRecorder::Mode ScreenRecorder::modeFromName(const QString& name)
{
    if (name == QLatin1String("window"))
        return Mode::window;
    if (name == QLatin1String("area"))
        return Mode::area;
    return Mode::screen;
}

bool ScreenRecorder::hidesExcludedApps() const
{
    return !m_services.source || m_services.source->hidesExcludedApps();
}

void ScreenRecorder::setMode(Mode mode)
{
    if (mode == Mode::window && !recordsWindows())
        return;
    Options options = m_options;
    options.mode = mode;
    assignOptions(options);
}

void ScreenRecorder::setMicrophone(bool on)
{
    Options options = m_options;
    options.microphone = on;
    assignOptions(options);
}

void ScreenRecorder::setSystemAudio(bool on)
{
    Options options = m_options;
    options.systemAudio = on;
    assignOptions(options);
}

// Every assignment is stored, also an unchanged one; only a change notifies.
void ScreenRecorder::assignOptions(const Options& options)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const bool changed = options != m_options;
    m_options = options;
    if (m_services.storeOptions)
        m_services.storeOptions(m_options);
    if (changed)
        emit optionsChanged();
}

bool ScreenRecorder::toggle()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    switch (m_phase) {
    case Phase::countdown:
    case Phase::recording:
    case Phase::finishing:
        stop();
        return false;
    case Phase::idle:
    case Phase::choosing:
    case Phase::done:
    case Phase::failed:
        break;
    }
    setPhase(Phase::choosing);
    return true;
}

void ScreenRecorder::start()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    call(m_services.hideBar);
    // Only the bar starts, and the bar is up only while choosing.
    if (m_phase != Phase::choosing)
        return;
    const int choice = ++m_impl->choice;
    QPointer<ScreenRecorder> self(this);
    // An answer counts only while this very choice is still open: a Close or
    // the recordings page may have moved on meanwhile.
    const auto current = [self, choice] { return self && self->m_impl->choice == choice && self->m_phase == Phase::choosing; };

    switch (m_options.mode) {
    case Mode::screen: {
        if (!m_services.source) {
            fail(sentenceOf(noDisplay()));
            return;
        }
        const QSet<QString> excluded = excludedApps();
        RecordingTarget target;
        target.kind = RecordingTarget::Kind::display;
        target.displayID = m_services.source->displayUnderPointer();
        countDownWithSize(target, excluded);
        return;
    }
    case Mode::window: {
        if (!m_services.chooseWindow || !m_services.source) {
            setPhase(Phase::idle);
            return;
        }
        const QSet<QString> excluded = excludedApps();
        m_services.chooseWindow(excluded, [self, current, excluded](std::optional<std::uint32_t> window) {
            if (!current())
                return;
            if (!window) {
                self->setPhase(Phase::idle);
                return;
            }
            RecordingTarget target;
            target.kind = RecordingTarget::Kind::window;
            target.window = *window;
            // A window's size is read when its capture begins, as it may
            // change during the countdown.
            self->countDown(target, excluded, std::nullopt);
        });
        return;
    }
    case Mode::area:
        if (!m_services.chooseArea || !m_services.source) {
            setPhase(Phase::idle);
            return;
        }
        m_services.chooseArea([self, current](std::optional<AreaSelection> selection) {
            if (!current())
                return;
            if (!selection) {
                self->setPhase(Phase::idle);
                return;
            }
            RecordingTarget target;
            target.kind = RecordingTarget::Kind::area;
            target.displayID = selection->displayID;
            target.area = selection->rect;
            self->countDownWithSize(target, self->excludedApps());
        });
        return;
    }
}

void ScreenRecorder::cancel()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (m_phase == Phase::choosing) {
        ++m_impl->choice;
        setPhase(Phase::idle);
    }
    call(m_services.hideBar);
}

void ScreenRecorder::stop()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    m_impl->tick.cancel();
    ++m_impl->countdown;
    if (m_phase == Phase::recording && m_impl->capture) {
        const double duration = std::chrono::duration<double>(m_impl->clock.monotonicNow() - m_impl->startedAt).count();
        Capture capture = std::move(*m_impl->capture);
        m_impl->capture.reset();
        setPhase(Phase::finishing);
        finishRecording(std::move(capture), duration);
        return;
    }
    if (m_phase == Phase::countdown) {
        setPhase(Phase::idle);
        call(m_services.hideHud);
    }
}

void ScreenRecorder::dismiss()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (m_phase == Phase::done || m_phase == Phase::failed)
        setPhase(Phase::idle);
}

bool ScreenRecorder::showRecording(const RecordingRecord& record)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (m_phase == Phase::countdown || m_phase == Phase::recording || m_phase == Phase::finishing)
        return false;
    setPhase(Phase::done, 0, {}, {}, record);
    return true;
}

QSet<QString> ScreenRecorder::excludedApps() const
{
    return m_services.excludedApps ? m_services.excludedApps() : QSet<QString>{};
}

void ScreenRecorder::setPhase(Phase phase, int secondsLeft, const QDateTime& since, const QString& failure,
                              const std::optional<RecordingRecord>& record)
{
    if (m_phase == phase && m_secondsLeft == secondsLeft && m_since == since && m_failure == failure && m_record == record)
        return;
    m_phase = phase;
    m_secondsLeft = secondsLeft;
    m_since = since;
    m_failure = failure;
    m_record = record;
    emit phaseChanged();
}

void ScreenRecorder::fail(const QString& sentence)
{
    setPhase(Phase::failed, 0, {}, sentence);
    call(m_services.hideHud);
    call(m_services.showResult);
}

void ScreenRecorder::countDownWithSize(const RecordingTarget& target, const QSet<QString>& excluded)
{
    QSize pixels;
    try {
        pixels = m_services.source->contentSize(target);
    } catch (const std::exception& error) {
        fail(sentenceOf(error));
        return;
    }
    countDown(target, excluded, pixels);
}

void ScreenRecorder::countDown(const RecordingTarget& target, const QSet<QString>& excluded, std::optional<QSize> pixels)
{
    const int number = ++m_impl->countdown;
    call(m_services.showHud);
    setPhase(Phase::countdown, kCountdownSeconds);
    scheduleTick(number, Pending{target, excluded, pixels});
}

void ScreenRecorder::scheduleTick(int number, Pending pending)
{
    QPointer<ScreenRecorder> self(this);
    m_impl->tick = m_impl->clock.schedule(kTick, [self, number, pending = std::move(pending)] {
        // A countdown that was stopped, or replaced by a newer one, ends at
        // its next tick without doing anything.
        if (!self || self->m_impl->countdown != number || self->m_phase != Phase::countdown)
            return;
        if (self->m_secondsLeft > 1) {
            self->setPhase(Phase::countdown, self->m_secondsLeft - 1);
            self->scheduleTick(number, pending);
            return;
        }
        self->beginCapture(pending);
    });
}

void ScreenRecorder::beginCapture(const Pending& pending)
{
    Capture capture;
    try {
        RecordingSource* source = m_services.source.get();
        if (!source)
            throw noDisplay();
        if (!m_services.workFolder)
            throw RecordingLibrary::storageNotReady();
        const QSize size = recordingSize(pending.pixels ? QSizeF(*pending.pixels) : QSizeF(source->contentSize(pending.target)));

        capture.workFolder = m_services.workFolder();
        {
            fileops::Fd file = createWorkFile(capture.workFolder, QStringLiteral("recording.mov"), capture.rawPath);
            RecordingWriter::Config config;
            config.width = size.width();
            config.height = size.height();
            config.systemAudio = m_options.systemAudio && m_services.audio;
            config.microphone = m_options.microphone && m_services.audio;
            capture.writer = m_services.makeWriter(std::move(file), capture.rawPath, config);
        }

        RecordingWriter* writer = capture.writer.get();
        if (m_options.systemAudio && m_services.audio) {
            capture.audio.push_back(m_services.audio->start(
                AudioSource::SystemAudio,
                [writer](const PcmBuffer& buffer) { writer->appendAudio(RecordingWriter::Track::system, buffer); },
                RecordingWriter::kSystemFormat));
        }
        if (m_options.microphone && m_services.audio) {
            capture.audio.push_back(m_services.audio->start(
                AudioSource::Microphone,
                [writer](const PcmBuffer& buffer) { writer->appendAudio(RecordingWriter::Track::microphone, buffer); },
                RecordingWriter::kMicrophoneFormat));
        }

        const int number = ++m_impl->captureNumber;
        QPointer<ScreenRecorder> self(this);
        RecordingCapture settings;
        settings.outputSize = size;
        settings.excludedAppIDs = pending.excluded;
        settings.interval = kFrameInterval;
        capture.stream = source->start(
            pending.target, settings, [writer](RecordingFramePtr frame) { writer->appendVideo(frame); },
            [self, number](const QString& reason) {
                qCInfo(lcRecorder, "The capture ended by itself: %s", qUtf8Printable(reason));
                // Saved as if Stop had been pressed; a report of an earlier
                // capture, or one after Stop, changes nothing.
                runOnMain(self, [self, number] {
                    if (self->m_phase == Phase::recording && self->m_impl->captureNumber == number)
                        self->stop();
                });
            });
    } catch (const std::exception& error) {
        capture.stopProducers();
        capture.stream.reset();
        capture.audio.clear();
        capture.writer.reset();
        if (!capture.rawPath.isEmpty())
            removeQuietly(capture.rawPath);
        fail(sentenceOf(error));
        return;
    }
    m_impl->capture = std::move(capture);
    m_impl->startedAt = m_impl->clock.monotonicNow();
    setPhase(Phase::recording, 0, m_impl->clock.now());
}

void ScreenRecorder::finishRecording(Capture capture, double duration)
{
    // The previous finishing thread has handed its outcome over already:
    // a new recording cannot begin before that outcome arrived.
    if (m_impl->finisher.joinable())
        m_impl->finisher.join();
    QPointer<ScreenRecorder> self(this);
    m_impl->finisher = std::thread([self, capture = std::move(capture), duration, mixdown = m_services.mixdown]() mutable {
        try {
            capture.stopProducers();
            const QString raw = capture.writer->finish();
            capture.writer.reset();
            QString mixed;
            fileops::Fd output = createWorkFile(capture.workFolder, QStringLiteral("recording.mp4"), mixed);
            try {
                mixdown(raw, std::move(output), mixed);
            } catch (...) {
                // The raw movie stays for a later look; the half-made final
                // file is of no use.
                removeQuietly(mixed);
                throw;
            }
            removeQuietly(raw);
            runOnMain(self, [self, mixed, duration] { self->saveRecording(mixed, duration); });
        } catch (const std::exception& error) {
            const QString sentence = sentenceOf(error);
            qCWarning(lcRecorder, "A recording could not be finished: %s", qUtf8Printable(sentence));
            runOnMain(self, [self, sentence] { self->fail(QStringLiteral("The recording could not be saved: ") + sentence); });
        }
    });
}

void ScreenRecorder::saveRecording(const QString& mixedPath, double duration)
{
    try {
        if (!m_services.save)
            throw RecordingLibrary::storageNotReady();
        const RecordingRecord record = m_services.save(mixedPath, duration);
        setPhase(Phase::done, 0, {}, {}, record);
        call(m_services.hideHud);
        call(m_services.showResult);
    } catch (const std::exception& error) {
        const QString sentence = sentenceOf(error);
        qCWarning(lcRecorder, "A recording could not be saved: %s", qUtf8Printable(sentence));
        fail(QStringLiteral("The recording could not be saved: ") + sentence);
    }
}

} // namespace tavrik
