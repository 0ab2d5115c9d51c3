#include "recorder/ScreenRecorder.h"

#include "common/Log.h"
#include "common/MainThread.h"
#include "common/FailureSentence.h"
#include "platform/audio/AudioCapture.h"
#include "recorder/Mixdown.h"
#include "recorder/RecorderError.h"
#include "recorder/RecordingLibrary.h"

#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <atomic>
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

// Without an audio layer at all.
const QString kNoSound = QStringLiteral("Tavrik cannot record sound on this computer.");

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

using MixdownFunction = std::function<void(const QString&, fileops::Fd, const QString&, const Cancellation&)>;

// The final file of a kept raw movie, kept under the movie's stem; the raw
// movie goes once the final file is whole. On a failure the raw movie stays
// and the half-made final file goes. Throws; CancelledError when cancelled.
QString mixKept(const QString& raw, const MixdownFunction& mixdown, const Cancellation& cancel)
{
    QString mixed;
    fileops::Fd output = createWorkFile(QFileInfo(raw).absolutePath(), QStringLiteral("recording.mp4"), mixed);
    QString final;
    try {
        mixdown(raw, std::move(output), mixed, cancel);
        final = RecordingLibrary::keepFinal(mixed, raw);
    } catch (...) {
        removeQuietly(mixed);
        throw;
    }
    removeQuietly(raw);
    return final;
}

QString withFullStop(const QString& sentence)
{
    if (sentence.isEmpty() || sentence.endsWith(u'.') || sentence.endsWith(u'!') || sentence.endsWith(u'?'))
        return sentence;
    return sentence + u'.';
}

} // namespace

// What a countdown ends in.
struct ScreenRecorder::Pending {
    RecordingTarget target;
    QSet<QString> excluded;
    std::optional<QSize> pixels; // asked of the source when the capture begins when unknown
};

// A running capture. The stream's sink and the audio inputs write into
// `writer` through a plain pointer (the inputs through a slot filled once the
// writer exists): both are stopped (and have delivered everything) before
// the writer is finished or destroyed.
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
    Cancellation finishing; // of the latest finisher's mixdown
    bool quitting = false; // no window is shown any more
    bool probingSound = false; // an answer is on its way; it serves a new bar too
    std::vector<std::function<void()>> quitWaiters; // until the finishing ends

    // Storing what an earlier run left behind.
    std::thread leftovers; // joined when it has told, and on destruction
    Cancellation leftoversCancel;
    int leftoversStored = 0;
    QList<std::pair<QString, QString>> leftoversNotStored; // path, why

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

// Nothing on disk is lost here: a running capture's raw movie is completed
// and kept, and the finishing and the leftovers stop where they are, all for
// the next start to store.
ScreenRecorder::~ScreenRecorder()
{
    m_impl->tick.cancel();
    m_impl->finishing.cancel();
    m_impl->leftoversCancel.cancel();
    if (m_impl->capture) {
        Capture& capture = *m_impl->capture;
        capture.stopProducers();
        try {
            RecordingLibrary::keepRaw(capture.writer->finish(), m_impl->clock.now());
        } catch (const std::exception& error) {
            qCWarning(lcRecorder, "A recording under way at the end could not be kept: %s", qUtf8Printable(sentenceOf(error)));
        }
        capture.writer.reset();
    }
    if (m_impl->finisher.joinable())
        m_impl->finisher.join();
    if (m_impl->leftovers.joinable())
        m_impl->leftovers.join();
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

void ScreenRecorder::probeSound()
{
    if (!m_services.audio) {
        setSoundProblems(kNoSound, kNoSound);
        return;
    }
    if (m_impl->probingSound)
        return;
    m_impl->probingSound = true;
    QPointer<ScreenRecorder> self(this);
    runInBackground(m_services.runner, [self, audio = m_services.audio] {
        const auto problem = [&audio](AudioSource source) {
            try {
                return audio->unavailableReason(source).value_or(QString());
            } catch (const std::exception& error) {
                // Not known: the start will tell.
                qCWarning(lcRecorder, "The sound server could not be asked: %s", error.what());
                return QString();
            }
        };
        const QString microphone = problem(AudioSource::Microphone);
        const QString systemAudio = problem(AudioSource::SystemAudio);
        runOnMain(self, [self, microphone, systemAudio] {
            self->m_impl->probingSound = false;
            self->setSoundProblems(microphone, systemAudio);
        });
    });
}

void ScreenRecorder::setSoundProblems(const QString& microphone, const QString& systemAudio)
{
    if (microphone == m_microphoneProblem && systemAudio == m_systemAudioProblem)
        return;
    m_microphoneProblem = microphone;
    m_systemAudioProblem = systemAudio;
    emit soundChanged();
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
    probeSound();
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
        finishRecording(std::move(capture), duration, m_impl->clock.now());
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
    if (!m_impl->quitting)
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

        // Sound that cannot be had is left out: the recording goes on without
        // it, and the bar says why next time. The inputs start before the
        // writer exists, so what they deliver first is dropped.
        auto sink = std::make_shared<std::atomic<RecordingWriter*>>(nullptr);
        QString microphoneProblem = m_microphoneProblem;
        QString systemAudioProblem = m_systemAudioProblem;
        const auto startSound = [&](AudioSource source, RecordingWriter::Track track, PcmFormat format, QString& problem) {
            if (!m_services.audio || !problem.isEmpty())
                return false;
            try {
                capture.audio.push_back(m_services.audio->start(
                    source,
                    [sink, track](const PcmBuffer& buffer) {
                        if (RecordingWriter* writer = sink->load())
                            writer->appendAudio(track, buffer);
                    },
                    format));
                return true;
            } catch (const std::exception& error) {
                problem = sentenceOf(error);
                qCWarning(lcRecorder, "The recording goes on without that sound: %s", qUtf8Printable(problem));
                return false;
            }
        };
        const bool systemAudio = m_options.systemAudio
            && startSound(AudioSource::SystemAudio, RecordingWriter::Track::system, RecordingWriter::kSystemFormat, systemAudioProblem);
        const bool microphone = m_options.microphone
            && startSound(AudioSource::Microphone, RecordingWriter::Track::microphone, RecordingWriter::kMicrophoneFormat,
                          microphoneProblem);
        setSoundProblems(microphoneProblem, systemAudioProblem);

        {
            fileops::Fd file = createWorkFile(capture.workFolder, QStringLiteral("recording.mov"), capture.rawPath);
            RecordingWriter::Config config;
            config.width = size.width();
            config.height = size.height();
            config.systemAudio = systemAudio;
            config.microphone = microphone;
            capture.writer = m_services.makeWriter(std::move(file), capture.rawPath, config);
        }

        RecordingWriter* writer = capture.writer.get();
        sink->store(writer);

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

void ScreenRecorder::finishRecording(Capture capture, double duration, const QDateTime& stoppedAt)
{
    // The previous finishing thread has handed its outcome over already:
    // a new recording cannot begin before that outcome arrived.
    if (m_impl->finisher.joinable())
        m_impl->finisher.join();
    m_impl->finishing = Cancellation();
    QPointer<ScreenRecorder> self(this);
    m_impl->finisher = std::thread([self, capture = std::move(capture), duration, stoppedAt, cancel = m_impl->finishing,
                                    mixdown = m_services.mixdown]() mutable {
        // Set once the raw movie is kept: a failure after that leaves it
        // whole for the next start, and the person is told where it is.
        QString raw;
        try {
            capture.stopProducers();
            // Kept under a name of its own from here on: should Tavrik stop
            // before the final file is stored, the next start finds it.
            raw = RecordingLibrary::keepRaw(capture.writer->finish(), stoppedAt);
            capture.writer.reset();
            const QString final = mixKept(raw, mixdown, cancel);
            runOnMain(self, [self, final, duration] { self->saveRecording(final, duration); });
        } catch (const CancelledError&) {
            qCInfo(lcRecorder, "The recording's mixdown stopped at quit; its raw movie waits for the next start");
        } catch (const std::exception& error) {
            const QString reason = sentenceOf(error);
            qCWarning(lcRecorder, "A recording could not be finished: %s", qUtf8Printable(reason));
            const QString sentence =
                raw.isEmpty() ? QStringLiteral("The recording could not be saved: ") + reason : notStoredSentence(reason, raw);
            runOnMain(self, [self, sentence] { self->finishingFailed(sentence); });
        }
    });
}

void ScreenRecorder::saveRecording(const QString& mixedPath, double duration)
{
    try {
        if (!m_services.save)
            throw RecordingLibrary::storageNotReady();
        const RecordingRecord record = m_services.save(mixedPath, duration, m_impl->clock.now());
        setPhase(Phase::done, 0, {}, {}, record);
        call(m_services.hideHud);
        if (!m_impl->quitting)
            call(m_services.showResult);
    } catch (const std::exception& error) {
        const QString sentence = sentenceOf(error);
        qCWarning(lcRecorder, "A recording could not be saved: %s", qUtf8Printable(sentence));
        fail(notStoredSentence(sentence, mixedPath));
    }
    releaseQuitWaiters();
}

void ScreenRecorder::finishingFailed(const QString& sentence)
{
    fail(sentence);
    releaseQuitWaiters();
}

void ScreenRecorder::releaseQuitWaiters()
{
    for (const auto& done : std::exchange(m_impl->quitWaiters, {}))
        if (done)
            done();
}

QString ScreenRecorder::notStoredSentence(const QString& reason, const QString& moviePath)
{
    return QStringLiteral("The recording could not be saved: ") + withFullStop(reason) + QStringLiteral(" Its movie is kept at ")
        + moviePath + QStringLiteral(", and Tavrik saves it when it starts again.");
}

void ScreenRecorder::stopForQuit(std::function<void()> done)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    m_impl->quitting = true;
    m_impl->leftoversCancel.cancel();
    if (m_phase == Phase::choosing)
        cancel();
    else if (m_phase == Phase::countdown || m_phase == Phase::recording)
        stop();
    if (m_phase == Phase::finishing) {
        m_impl->quitWaiters.push_back(std::move(done));
        return;
    }
    if (done)
        done();
}

void ScreenRecorder::abandonForQuit()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    m_impl->quitWaiters.clear();
    m_impl->finishing.cancel();
}

void ScreenRecorder::storeLeftovers()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (!m_services.workFolder || m_impl->quitting || m_impl->leftovers.joinable())
        return;
    std::vector<RecordingLibrary::Leftover> found;
    try {
        found = RecordingLibrary::leftovers(m_services.workFolder());
    } catch (const std::exception& error) {
        qCWarning(lcRecorder, "Recordings left in the work folder could not be looked for: %s", qUtf8Printable(sentenceOf(error)));
        return;
    }
    if (found.empty())
        return;
    qCInfo(lcRecorder, "Storing %d screen recordings an earlier run left unsaved", int(found.size()));
    m_impl->leftoversStored = 0;
    m_impl->leftoversNotStored.clear();
    QPointer<ScreenRecorder> self(this);
    // Mixing down runs here; each row is stored on the main thread, as Stop
    // stores it, and the one notice follows the last of them.
    m_impl->leftovers =
        std::thread([self, found = std::move(found), mixdown = m_services.mixdown, cancel = m_impl->leftoversCancel] {
            for (const RecordingLibrary::Leftover& leftover : found) {
                if (cancel.isCancelled())
                    return;
                QString final = leftover.final;
                if (final.isEmpty()) {
                    try {
                        final = mixKept(leftover.raw, mixdown, cancel);
                    } catch (const CancelledError&) {
                        return;
                    } catch (const std::exception& error) {
                        // It stays under its kept name, out of the sweep, and
                        // the next start tries again: the cause may pass.
                        const QString reason = sentenceOf(error);
                        qCWarning(lcRecorder, "A raw movie left unsaved could not be mixed down: %s", qUtf8Printable(reason));
                        runOnMain(self,
                                  [self, where = leftover.raw, reason] { self->m_impl->leftoversNotStored.emplaceBack(where, reason); });
                        continue;
                    }
                } else if (!leftover.raw.isEmpty()) {
                    // Mixed down already; Tavrik stopped before the raw movie went.
                    removeQuietly(leftover.raw);
                }
                const double duration = movieSeconds(final);
                runOnMain(self, [self, final, duration, madeAt = leftover.stoppedAt] { self->storeLeftover(final, duration, madeAt); });
            }
            runOnMain(self, [self] { self->tellLeftovers(); });
        });
}

void ScreenRecorder::storeLeftover(const QString& moviePath, double duration, const QDateTime& madeAt)
{
    try {
        if (!m_services.save)
            throw RecordingLibrary::storageNotReady();
        m_services.save(moviePath, duration, madeAt);
        ++m_impl->leftoversStored;
    } catch (const std::exception& error) {
        const QString reason = sentenceOf(error);
        qCWarning(lcRecorder, "A recording left unsaved could not be stored: %s", qUtf8Printable(reason));
        m_impl->leftoversNotStored.emplaceBack(moviePath, reason);
    }
}

void ScreenRecorder::tellLeftovers()
{
    if (m_impl->leftovers.joinable())
        m_impl->leftovers.join(); // its last act was to send this
    const auto [title, body] = leftoversNotice(m_impl->leftoversStored, m_impl->leftoversNotStored);
    m_impl->leftoversStored = 0;
    m_impl->leftoversNotStored.clear();
    if (title.isEmpty())
        return;
    qCInfo(lcRecorder, "%s", qUtf8Printable(title));
    if (m_services.tell)
        m_services.tell(title, body);
}

std::pair<QString, QString> ScreenRecorder::leftoversNotice(int stored, const QList<std::pair<QString, QString>>& notStored)
{
    QStringList lines;
    if (stored == 1)
        lines.append(QStringLiteral("A screen recording that was not saved when Tavrik last ran is now in Recordings."));
    else if (stored > 1)
        lines.append(QStringLiteral("%1 screen recordings that were not saved when Tavrik last ran are now in Recordings.").arg(stored));
    for (const auto& [path, reason] : notStored)
        lines.append(QStringLiteral("A screen recording could not be saved: ") + withFullStop(reason)
                     + QStringLiteral(" Its movie is kept at ") + path + QStringLiteral(", and Tavrik tries again when it starts again."));
    if (lines.isEmpty())
        return {};
    const QString title = !notStored.isEmpty() ? QStringLiteral("Screen recording not saved")
        : stored == 1                          ? QStringLiteral("Screen recording saved")
                                               : QStringLiteral("Screen recordings saved");
    return {title, lines.join(u'\n')};
}

} // namespace tavrik
