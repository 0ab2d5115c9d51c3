#pragma once

#include <QByteArray>
#include <QColor>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tavrik::test {

// Runs the Qt event loop until `done` holds or the time is up; for waits on
// other processes (a display server, a bus), never for the code under test's
// own timers, which run on a ManualClock.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Asks a helper process to end, kills it after three seconds, and drops it.
void stopProcess(std::unique_ptr<QProcess>& process);

// A private X display for one test program: Xvfb on a free display number
// with one screen of the given size, and openbox as window manager (for
// _NET_ACTIVE_WINDOW and frames), or xfwm4 with its compositor, as real
// desktops composite: only there do GTK windows that draw their own
// decorations get their invisible shadow margins (_GTK_FRAME_EXTENTS). DISPLAY points at it while the session
// lives; both servers are killed when it goes. Xvfb runs with -noreset, so
// monitors and atoms survive while no client is connected.
//
//   auto x = XvfbSession::start();
//   if (!x->isRunning()) GTEST_SKIP() << x->skipReason();
class XvfbSession {
public:
    struct Options {
        int width = 1920;
        int height = 1080;
        bool windowManager = true;
        bool compositing = false; // xfwm4 in place of openbox
    };

    static std::unique_ptr<XvfbSession> start(Options options);
    static std::unique_ptr<XvfbSession> start() { return start(Options{}); }
    ~XvfbSession();

    XvfbSession(const XvfbSession&) = delete;
    XvfbSession& operator=(const XvfbSession&) = delete;

    bool isRunning() const { return m_running; }
    const QString& skipReason() const { return m_skipReason; }
    const QString& display() const { return m_display; } // ":123"

    // Runs an X client program (xrandr, xdotool, xprop, xset) against the
    // display and waits for it; false when it failed or is missing. Its
    // standard output goes to `output` when given.
    bool run(const QString& program, const QStringList& arguments, QString* output = nullptr) const;

    struct Monitor {
        QString name;
        QRect frame;
        bool primary = false;
    };
    // Splits the screen into these monitors (xrandr --setmonitor); the first
    // one takes over the screen's output.
    bool setMonitors(const std::vector<Monitor>& monitors) const;

    // Moves the pointer with xdotool and waits until Qt sees it there.
    bool movePointer(QPoint to) const;

    // Gives the window (decimal X id) this process's _NET_WM_PID, so it counts
    // as one of ours.
    bool markAsOurs(const QString& windowID) const;

private:
    XvfbSession() = default;
    bool launch(const Options& options);

    bool m_running = false;
    QString m_skipReason;
    QString m_display;
    QByteArray m_previousDisplay;
    bool m_hadDisplay = false;
    std::unique_ptr<QProcess> m_xvfb;
    std::unique_ptr<QProcess> m_windowManager;
};

// A GTK 3 window of tests/support/desktop-window.py ("popup", "menu" or "csd")
// at `topLeft`, showing `lines`, titled `title`; nothing when the system's
// Python has no GTK. Stop it with stopProcess().
std::unique_ptr<QProcess> startGtkWindow(const QString& kind, const QString& title, QPoint topLeft, const QStringList& lines);

// A plain top-level window in its own process (tests/support/TestWindow.cpp),
// filled with one colour, with the WM_CLASS and title given. Changes are
// drawn and synced with the X server before each call returns.
// The main of a GUI test program: runs its tests in a QGuiApplication on the
// session's display, or offscreen when the session did not start (the tests
// that need it skip). Without a session bus, so Qt does not wait for an
// accessibility bus.
int runGuiTests(int& argc, char** argv, const XvfbSession& session);

class TestWindow {
public:
    struct Options {
        QString wmClass = QStringLiteral("tavrik-test-window");
        QString title = QStringLiteral("Test window");
        QColor color = Qt::white;
        QRect geometry{100, 100, 400, 300};
        // On the private Wayland desktop (tests/support/with-wayland): the
        // Wayland platform and the whole screen, the geometry unused.
        bool wayland = false;
    };

    // Nothing when the helper did not come up.
    static std::unique_ptr<TestWindow> open(const Options& options);
    ~TestWindow();

    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    // The client area in global pixels, as last reported by the window.
    QRect geometry() const { return m_geometry; }
    QString windowID() const { return m_windowID; } // decimal X window id
    qint64 pid() const;

    bool fill(const QColor& color);
    // Paints a rectangle of the client area (window-local pixels).
    bool fillRect(const QColor& color, const QRect& rect);
    // Paints every other one-pixel column of the rectangle.
    bool fillStrokes(const QColor& color, const QRect& rect);
    // Draws one line of text in black, 28 pixels high, near the top-left
    // corner (single spaces between words); empty clears it.
    bool showText(const QString& text);
    bool move(const QPoint& topLeft);
    bool raise();
    // The key combinations the window has handled so far ("Ctrl+V"); keys
    // the server has just sent may still be on their way. Nothing when the
    // helper is gone.
    std::optional<QStringList> typedKeys();

private:
    TestWindow() = default;
    bool command(const QString& line);
    bool readReport();

    QTemporaryDir m_runtime; // the window's XDG_RUNTIME_DIR
    std::unique_ptr<QProcess> m_process;
    QString m_windowID;
    QRect m_geometry;
};

} // namespace tavrik::test
