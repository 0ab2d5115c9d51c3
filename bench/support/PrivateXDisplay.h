#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>

namespace tavrik::bench {

// Benchmarks of the real program run in a private session (a temporary home
// with its own keyring, or a private Wayland desktop): they restart
// themselves inside the script that sets it up.
bool inPrivateSession();
// Runs this program again inside `wrapper` with the same arguments; returns
// only when that fails, having said why.
void restartInside(const char* wrapper, int argc, char** argv);

// Spins the event loop until `done` holds or `milliseconds` pass; whether it held.
bool waitUntil(const std::function<bool()>& done, int milliseconds);

// Xvfb (picking a free display itself) with openbox, for the life of the object.
class PrivateXDisplay {
public:
    // "1920x1080", for example.
    bool start(const QString& size = QStringLiteral("1920x1080"));
    ~PrivateXDisplay();

    // ":N" once started.
    const QString& display() const { return m_display; }
    // This process's environment with DISPLAY set to this display.
    QProcessEnvironment environment() const;
    // xdotool on this display; true when it exits with 0.
    bool xdotool(const QStringList& arguments) const;
    // xdotool on this display; what it printed, empty when it fails.
    QString xdotoolOutput(const QStringList& arguments) const;

private:
    QProcess m_xvfb;
    QProcess m_windowManager;
    QString m_display;
};

} // namespace tavrik::bench
