#pragma once

#include <QObject>

#include <functional>

namespace tavrik {

enum class PermissionStatus { granted, notGranted };

// The two privacy permissions the capture chain depends on, as far as this
// desktop has them. X11 lets any client of the display read the screen, so
// screen recording counts as granted while an X display is set; without one
// (a Wayland-only session) it is not granted and capture stays paused. AT-SPI
// needs no grant. The full permission flow comes with the onboarding.
// Main thread only.
class PermissionManager : public QObject {
    Q_OBJECT
public:
    using Probe = std::function<bool()>;

    // Empty probes: the desktop's own answers.
    explicit PermissionManager(Probe screenRecording = {}, Probe accessibility = {}, QObject* parent = nullptr);

    PermissionStatus screenRecording() const { return m_screenRecording; }
    PermissionStatus accessibility() const { return m_accessibility; }

    // Reads both again; a change is signalled and logged.
    void refresh();

    static bool hasX11Display();

signals:
    void screenRecordingChanged(tavrik::PermissionStatus status);
    void accessibilityChanged(tavrik::PermissionStatus status);

private:
    Probe m_screenProbe;
    Probe m_accessibilityProbe;
    PermissionStatus m_screenRecording = PermissionStatus::notGranted;
    PermissionStatus m_accessibility = PermissionStatus::notGranted;
};

} // namespace tavrik
