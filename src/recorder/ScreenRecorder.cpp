#include "recorder/ScreenRecorder.h"

namespace tavrik {

// TODO(recorder): the whole course of a recording.
struct ScreenRecorder::Impl {};

ScreenRecorder::ScreenRecorder(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_options(m_services.options)
    , m_impl(std::make_unique<Impl>())
{
}

ScreenRecorder::~ScreenRecorder() = default;

QSize ScreenRecorder::recordingSize(QSizeF)
{
    return {2, 2};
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

void ScreenRecorder::setMode(Mode mode)
{
    m_options.mode = mode;
    emit optionsChanged();
}
void ScreenRecorder::setMicrophone(bool on)
{
    m_options.microphone = on;
    emit optionsChanged();
}
void ScreenRecorder::setSystemAudio(bool on)
{
    m_options.systemAudio = on;
    emit optionsChanged();
}
bool ScreenRecorder::toggle()
{
    return false;
}
void ScreenRecorder::start() {}
void ScreenRecorder::cancel() {}
void ScreenRecorder::stop() {}
void ScreenRecorder::dismiss() {}
bool ScreenRecorder::showRecording(const RecordingRecord&)
{
    return false;
}

} // namespace tavrik
