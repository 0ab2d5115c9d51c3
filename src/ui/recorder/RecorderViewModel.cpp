#include "ui/recorder/RecorderViewModel.h"

#include <QStringList>

namespace tavrik {

namespace {

RecorderViewModel::Hud hudFor(ScreenRecorder::Phase phase)
{
    switch (phase) {
    case ScreenRecorder::Phase::countdown:
        return RecorderViewModel::Hud::Countdown;
    case ScreenRecorder::Phase::recording:
        return RecorderViewModel::Hud::Recording;
    case ScreenRecorder::Phase::finishing:
        return RecorderViewModel::Hud::Finishing;
    case ScreenRecorder::Phase::idle:
    case ScreenRecorder::Phase::choosing:
    case ScreenRecorder::Phase::done:
    case ScreenRecorder::Phase::failed:
        break;
    }
    return RecorderViewModel::Hud::Empty;
}

} // namespace

RecorderViewModel::RecorderViewModel(Actions actions, QObject* parent)
    : QObject(parent)
    , m_actions(std::move(actions))
{
}

RecorderViewModel::~RecorderViewModel() = default;

RecorderViewModel* RecorderViewModel::forRecorder(ScreenRecorder& recorder, QObject* parent)
{
    ScreenRecorder* const target = &recorder;
    auto* model = new RecorderViewModel({
                                            .record = [target] { target->start(); },
                                            .close = [target] { target->cancel(); },
                                            .stop = [target] { target->stop(); },
                                            .setOptions =
                                                [target](const ScreenRecorder::Options& options) {
                                                    // One assignment per option that changed: the recorder
                                                    // stores its options on each.
                                                    if (options.mode != target->mode())
                                                        target->setMode(options.mode);
                                                    if (options.microphone != target->microphone())
                                                        target->setMicrophone(options.microphone);
                                                    if (options.systemAudio != target->systemAudio())
                                                        target->setSystemAudio(options.systemAudio);
                                                },
                                        },
                                        parent);
    model->setDesktopLimits(target->recordsWindows(), target->hidesExcludedApps());
    const auto followPhase = [model, target] { model->setRecorderState(target->phase(), target->secondsLeft(), target->since()); };
    const auto followOptions = [model, target] { model->setOptions({target->mode(), target->microphone(), target->systemAudio()}); };
    const auto followSound = [model, target] { model->setSoundProblems(target->microphoneProblem(), target->systemAudioProblem()); };
    connect(target, &ScreenRecorder::phaseChanged, model, followPhase);
    connect(target, &ScreenRecorder::optionsChanged, model, followOptions);
    connect(target, &ScreenRecorder::soundChanged, model, followSound);
    followPhase();
    followOptions();
    followSound();
    return model;
}

void RecorderViewModel::setRecorderState(ScreenRecorder::Phase phase, int secondsLeft, const QDateTime& since)
{
    const Hud hud = hudFor(phase);
    const QString countdown = hud == Hud::Countdown ? tr("Recording in %1…").arg(secondsLeft) : QString();
    const QDateTime shownSince = hud == Hud::Recording ? since : QDateTime();
    if (hud == m_hud && countdown == m_countdownText && shownSince == m_since)
        return;
    m_hud = hud;
    m_countdownText = countdown;
    m_since = shownSince;
    emit stateChanged();
}

void RecorderViewModel::setOptions(const ScreenRecorder::Options& options)
{
    if (options == m_options)
        return;
    m_options = options;
    emit optionsChanged();
}

void RecorderViewModel::setSoundProblems(const QString& microphone, const QString& systemAudio)
{
    if (microphone == m_microphoneProblem && systemAudio == m_systemAudioProblem)
        return;
    m_microphoneProblem = microphone;
    m_systemAudioProblem = systemAudio;
    emit optionsChanged();
}

QString RecorderViewModel::microphoneLabel() const
{
    return microphoneAvailable() ? tr("Record your voice") : tr("Your voice cannot be recorded: %1").arg(m_microphoneProblem);
}

QString RecorderViewModel::systemAudioLabel() const
{
    return systemAudioAvailable() ? tr("Record the computer's sound")
                                  : tr("The computer's sound cannot be recorded: %1").arg(m_systemAudioProblem);
}

// Only for sound the person asked for: a switch they turned off needs no note.
QString RecorderViewModel::soundNote() const
{
    const bool noVoice = m_options.microphone && !microphoneAvailable();
    const bool noSound = m_options.systemAudio && !systemAudioAvailable();
    if (!noVoice && !noSound)
        return {};
    QStringList reasons;
    if (noSound)
        reasons << m_systemAudioProblem;
    if (noVoice && !reasons.contains(m_microphoneProblem))
        reasons << m_microphoneProblem;
    const QString without = noVoice && noSound ? tr("Record makes the recording without sound.")
        : noVoice                              ? tr("Record makes the recording without your voice.")
                                               : tr("Record makes the recording without the computer's sound.");
    return reasons.join(u' ') + u' ' + without;
}

void RecorderViewModel::setDesktopLimits(bool windowModeAvailable, bool hidesExcludedApps)
{
    m_windowModeAvailable = windowModeAvailable;
    m_hidesExcludedApps = hidesExcludedApps;
}

RecorderViewModel::Mode RecorderViewModel::mode() const
{
    switch (m_options.mode) {
    case ScreenRecorder::Mode::window:
        return Mode::Window;
    case ScreenRecorder::Mode::area:
        return Mode::Area;
    case ScreenRecorder::Mode::screen:
        break;
    }
    return Mode::Screen;
}

void RecorderViewModel::setMode(Mode mode)
{
    ScreenRecorder::Options options = m_options;
    options.mode = mode == Mode::Window ? ScreenRecorder::Mode::window
        : mode == Mode::Area            ? ScreenRecorder::Mode::area
                                        : ScreenRecorder::Mode::screen;
    changeOptions(options);
}

void RecorderViewModel::setMicrophone(bool on)
{
    if (!microphoneAvailable())
        return;
    ScreenRecorder::Options options = m_options;
    options.microphone = on;
    changeOptions(options);
}

void RecorderViewModel::setSystemAudio(bool on)
{
    if (!systemAudioAvailable())
        return;
    ScreenRecorder::Options options = m_options;
    options.systemAudio = on;
    changeOptions(options);
}

void RecorderViewModel::changeOptions(const ScreenRecorder::Options& options)
{
    if (options == m_options)
        return;
    // The recorder answers through setOptions; without one the switch still
    // follows the click.
    if (m_actions.setOptions)
        m_actions.setOptions(options);
    else
        setOptions(options);
}

void RecorderViewModel::record()
{
    if (m_actions.record)
        m_actions.record();
}

void RecorderViewModel::close()
{
    if (m_actions.close)
        m_actions.close();
}

void RecorderViewModel::stop()
{
    if (m_actions.stop)
        m_actions.stop();
}

void RecorderViewModel::setRounded(bool rounded)
{
    if (m_rounded == rounded)
        return;
    m_rounded = rounded;
    emit roundedChanged();
}

} // namespace tavrik
