#pragma once

#include "common/Cancellation.h"
#include "common/Clock.h"
#include "database/RecordingRecord.h"
#include "platform/desktop/RecordingSource.h"
#include "recorder/AreaSelection.h"
#include "recorder/RecordingWriter.h"
#include "storage/FileOps.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace tavrik {

class AudioCapture;

// The one screen recorder: a display, a window or an area, with or without
// the microphone and the system's sound, from choosing through a three-second
// countdown and the capture to the stored recording. Main thread; the capture
// and the finishing work run on threads of their own and report back here.
class ScreenRecorder : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString phase READ phaseName NOTIFY phaseChanged)
    Q_PROPERTY(int secondsLeft READ secondsLeft NOTIFY phaseChanged) // countdown: 3, 2, 1
    Q_PROPERTY(QDateTime since READ since NOTIFY phaseChanged) // recording: when the capture began
    Q_PROPERTY(QString failure READ failure NOTIFY phaseChanged) // failed: the sentence
    Q_PROPERTY(QString mode READ modeName WRITE setModeName NOTIFY optionsChanged)
    Q_PROPERTY(bool microphone READ microphone WRITE setMicrophone NOTIFY optionsChanged)
    Q_PROPERTY(bool systemAudio READ systemAudio WRITE setSystemAudio NOTIFY optionsChanged)
    // Why that sound cannot be recorded now; empty when it can or before the
    // first answer. Asked each time the bar comes up.
    Q_PROPERTY(QString microphoneProblem READ microphoneProblem NOTIFY soundChanged)
    Q_PROPERTY(QString systemAudioProblem READ systemAudioProblem NOTIFY soundChanged)
    Q_PROPERTY(bool recordsWindows READ recordsWindows CONSTANT)
    Q_PROPERTY(bool hidesExcludedApps READ hidesExcludedApps CONSTANT)
public:
    enum class Phase { idle, choosing, countdown, recording, finishing, done, failed };
    enum class Mode { screen, window, area };

    struct Options {
        Mode mode = Mode::screen;
        bool microphone = true;
        bool systemAudio = true;

        bool operator==(const Options&) const = default;
    };

    // What the recorder needs of the rest of the program. Unset window hooks
    // do nothing; without `chooseWindow` there is no window mode; without
    // `source` every start fails.
    struct Services {
        Clock* clock = nullptr;
        std::shared_ptr<RecordingSource> source{};
        // None: recordings have no sound.
        std::shared_ptr<AudioCapture> audio{};
        // Where the sound server is asked whether it is there (it may wait);
        // the shared pool when unset.
        std::function<void(std::function<void()>)> runner{};
        Options options{}; // as stored
        std::function<void(const Options&)> storeOptions{}; // on every assignment
        std::function<QSet<QString>()> excludedApps{};

        // The floating windows.
        std::function<void()> hideBar{};
        std::function<void()> showHud{};
        std::function<void()> hideHud{};
        std::function<void()> showResult{};

        // Choosing: each calls back once on the main thread, with nothing
        // when the person cancelled.
        std::function<void(std::function<void(std::optional<AreaSelection>)>)> chooseArea{};
        std::function<void(const QSet<QString>& excluded, std::function<void(std::optional<std::uint32_t> window)>)> chooseWindow{};

        // The private work folder of raw and mixed movies ("recordings/.work").
        std::function<QString()> workFolder{};
        // Stores a finished file: inserts its row (made at `madeAt`) and
        // moves it into the recordings folder. Throws; RecorderError 8 when
        // storage is not ready.
        std::function<RecordingRecord(const QString& mixedPath, double duration, const QDateTime& madeAt)> save{};

        // The raw movie's writer (made on the main thread) and the mixdown
        // (run on the finishing thread); the real ones when unset.
        std::function<std::unique_ptr<RecordingWriter>(fileops::Fd file, QString path, const RecordingWriter::Config& config)> makeWriter{};
        std::function<void(const QString& rawPath, fileops::Fd output, const QString& outputPath, const Cancellation& cancel)> mixdown{};

        // Tells the person what the recorder did without a window of its
        // own (the recordings a quit left behind, stored at the next start).
        // Unset: only logged.
        std::function<void(const QString& title, const QString& body)> tell{};
    };

    static constexpr int kCountdownSeconds = 3;
    static constexpr int kMaxSide = 1920;

    explicit ScreenRecorder(Services services, QObject* parent = nullptr);
    ~ScreenRecorder() override;

    // The recording size for content of `pixels`: the longer side brought
    // down to kMaxSide, each side whole, even and at least 2.
    static QSize recordingSize(QSizeF pixels);
    static QString phaseName(Phase phase);
    static QString modeName(Mode mode);
    static Mode modeFromName(const QString& name); // screen for anything unknown

    Phase phase() const { return m_phase; }
    QString phaseName() const { return phaseName(m_phase); }
    int secondsLeft() const { return m_secondsLeft; }
    QDateTime since() const { return m_since; }
    QString failure() const { return m_failure; }
    const std::optional<RecordingRecord>& record() const { return m_record; } // done

    Mode mode() const { return m_options.mode; }
    QString modeName() const { return modeName(m_options.mode); }
    void setMode(Mode mode);
    void setModeName(const QString& name) { setMode(modeFromName(name)); }
    bool microphone() const { return m_options.microphone; }
    void setMicrophone(bool on);
    // Whether a single window can be chosen; a stored window mode reads as
    // the screen where it cannot.
    bool recordsWindows() const { return bool(m_services.chooseWindow); }
    // Whether excluded apps' windows are painted black in a recording.
    bool hidesExcludedApps() const;
    bool systemAudio() const { return m_options.systemAudio; }
    void setSystemAudio(bool on);
    const QString& microphoneProblem() const { return m_microphoneProblem; }
    const QString& systemAudioProblem() const { return m_systemAudioProblem; }

    // The application's record-screen command: from idle, done or failed it
    // becomes choosing (the caller then shows the bar) and asks whether sound
    // can be had; during a countdown, a recording or the finishing it stops.
    // Returns whether it chose.
    bool toggle();
    Q_INVOKABLE void start(); // the bar's Record
    Q_INVOKABLE void cancel(); // the bar's Close
    Q_INVOKABLE void stop(); // the panel's Cancel and Stop
    Q_INVOKABLE void dismiss(); // the result window closed
    // The recordings page opens a stored recording: false (and nothing
    // changes) while a recording counts down, runs or finishes.
    bool showRecording(const RecordingRecord& record);

    // Quitting: a recording under way is stopped and saved as Stop saves
    // it, and one being saved is stored; `done` runs on the main thread once
    // nothing is being finished (at once when nothing was). Storing what an
    // earlier run left behind stops. No window is shown from now on.
    void stopForQuit(std::function<void()> done);
    // The quit's wait ran out: the finishing stops where it is and what is
    // on disk stays in the work folder for the next start. `done` of
    // stopForQuit is not run.
    void abandonForQuit();
    // At start, once storage is open: the recordings that an earlier run
    // left whole in the work folder (it quit while saving, or storing the
    // row failed) are mixed down where needed and stored, and the person is
    // told once through `tell`; one that fails again stays where the notice
    // says, for the start after. In the background; outcomes on the main thread.
    void storeLeftovers();

    // The failure sentence when a finished movie could not be stored.
    static QString notStoredSentence(const QString& reason, const QString& moviePath);
    // What `tell` says after storeLeftovers: `stored` recordings listed,
    // and those not stored as (the movie's path, why).
    static std::pair<QString, QString> leftoversNotice(int stored, const QList<std::pair<QString, QString>>& notStored);

signals:
    void phaseChanged();
    void optionsChanged();
    void soundChanged();

private:
    struct Impl;
    struct Pending;
    struct Capture;

    void assignOptions(const Options& options);
    void probeSound();
    void setSoundProblems(const QString& microphone, const QString& systemAudio);

    QSet<QString> excludedApps() const;
    void setPhase(Phase phase, int secondsLeft = 0, const QDateTime& since = {}, const QString& failure = {},
                  const std::optional<RecordingRecord>& record = std::nullopt);
    void fail(const QString& sentence);
    void countDownWithSize(const RecordingTarget& target, const QSet<QString>& excluded);
    void countDown(const RecordingTarget& target, const QSet<QString>& excluded, std::optional<QSize> pixels);
    void scheduleTick(int number, Pending pending);
    void beginCapture(const Pending& pending);
    void finishRecording(Capture capture, double duration, const QDateTime& stoppedAt);
    void saveRecording(const QString& mixedPath, double duration);
    void finishingFailed(const QString& sentence);
    void releaseQuitWaiters();
    void storeLeftover(const QString& moviePath, double duration, const QDateTime& madeAt);
    void tellLeftovers();

    Services m_services;
    Options m_options;
    Phase m_phase = Phase::idle;
    int m_secondsLeft = 0;
    QDateTime m_since;
    QString m_failure;
    std::optional<RecordingRecord> m_record;
    QString m_microphoneProblem;
    QString m_systemAudioProblem;
    std::unique_ptr<Impl> m_impl;
};

} // namespace tavrik
