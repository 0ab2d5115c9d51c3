#pragma once

#include "recorder/ScreenRecorder.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace tavrik {

// What the recorder's bar and heads-up panel show and do: the recorder's
// phase turned into what the panel shows, its options as the bar's switches,
// and the four buttons. It only mirrors: the recorder decides, and every
// change reaches the views back through setRecorderState/setOptions.
// Main thread.
class RecorderViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the recorder's panels")
    Q_PROPERTY(Hud hud READ hud NOTIFY stateChanged)
    Q_PROPERTY(QString countdownText READ countdownText NOTIFY stateChanged)
    Q_PROPERTY(QDateTime since READ since NOTIFY stateChanged)
    Q_PROPERTY(Mode mode READ mode WRITE setMode NOTIFY optionsChanged)
    Q_PROPERTY(bool microphone READ microphone WRITE setMicrophone NOTIFY optionsChanged)
    Q_PROPERTY(bool systemAudio READ systemAudio WRITE setSystemAudio NOTIFY optionsChanged)
    // Sound that cannot be had: its switch reads off, cannot be pressed and
    // says why, and the note tells what Record will make without it.
    Q_PROPERTY(bool microphoneAvailable READ microphoneAvailable NOTIFY optionsChanged)
    Q_PROPERTY(bool systemAudioAvailable READ systemAudioAvailable NOTIFY optionsChanged)
    Q_PROPERTY(QString microphoneLabel READ microphoneLabel NOTIFY optionsChanged)
    Q_PROPERTY(QString systemAudioLabel READ systemAudioLabel NOTIFY optionsChanged)
    Q_PROPERTY(QString soundNote READ soundNote NOTIFY optionsChanged)
    // Without a compositing manager a panel's transparent corners show black,
    // so the panels are drawn square.
    Q_PROPERTY(bool rounded READ rounded NOTIFY roundedChanged)
    // What the desktop lets the recorder do, fixed for the session: the
    // window choice shows only where a window can be recorded, and the bar
    // says when excluded apps are recorded too.
    Q_PROPERTY(bool windowModeAvailable READ windowModeAvailable CONSTANT)
    Q_PROPERTY(bool hidesExcludedApps READ hidesExcludedApps CONSTANT)
public:
    // What the heads-up panel shows: nothing outside these three phases.
    enum class Hud { Empty, Countdown, Recording, Finishing };
    Q_ENUM(Hud)
    enum class Mode { Screen, Window, Area };
    Q_ENUM(Mode)

    struct Actions {
        std::function<void()> record; // the bar's Record
        std::function<void()> close; // the bar's Close
        std::function<void()> stop; // the panel's Cancel and Stop
        std::function<void(const ScreenRecorder::Options&)> setOptions;
    };

    explicit RecorderViewModel(Actions actions, QObject* parent = nullptr);
    ~RecorderViewModel() override;

    // One that follows `recorder` and acts on it.
    static RecorderViewModel* forRecorder(ScreenRecorder& recorder, QObject* parent);

    void setRecorderState(ScreenRecorder::Phase phase, int secondsLeft, const QDateTime& since);
    void setOptions(const ScreenRecorder::Options& options);
    // Why that sound cannot be recorded now; empty when it can.
    void setSoundProblems(const QString& microphone, const QString& systemAudio);

    Hud hud() const { return m_hud; }
    const QString& countdownText() const { return m_countdownText; }
    const QDateTime& since() const { return m_since; }
    Mode mode() const;
    void setMode(Mode mode);
    // What the switches show: the option, while that sound can be had.
    bool microphone() const { return m_options.microphone && microphoneAvailable(); }
    void setMicrophone(bool on);
    bool systemAudio() const { return m_options.systemAudio && systemAudioAvailable(); }
    void setSystemAudio(bool on);
    bool microphoneAvailable() const { return m_microphoneProblem.isEmpty(); }
    bool systemAudioAvailable() const { return m_systemAudioProblem.isEmpty(); }
    QString microphoneLabel() const;
    QString systemAudioLabel() const;
    QString soundNote() const;

    bool windowModeAvailable() const { return m_windowModeAvailable; }
    bool hidesExcludedApps() const { return m_hidesExcludedApps; }
    // Before the views read the model.
    void setDesktopLimits(bool windowModeAvailable, bool hidesExcludedApps);

    bool rounded() const { return m_rounded; }
    void setRounded(bool rounded);

    Q_INVOKABLE void record();
    Q_INVOKABLE void close();
    Q_INVOKABLE void stop();

signals:
    void stateChanged();
    void optionsChanged();
    void roundedChanged();

private:
    void changeOptions(const ScreenRecorder::Options& options);

    bool m_windowModeAvailable = true;
    bool m_hidesExcludedApps = true;
    Actions m_actions;
    Hud m_hud = Hud::Empty;
    QString m_countdownText;
    QDateTime m_since;
    ScreenRecorder::Options m_options;
    QString m_microphoneProblem;
    QString m_systemAudioProblem;
    bool m_rounded = true;
};

} // namespace tavrik
