#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace tavrik::test {

// A private accessibility bus for one test program: a session dbus-daemon of
// its own, at-spi2-core's bus launcher on it, and the session switch
// (org.a11y.Status IsEnabled) turned on, so toolkits started afterwards expose
// their content. While it lives, DBUS_SESSION_BUS_ADDRESS and XDG_RUNTIME_DIR
// of this process point at it; start it before anything in the process talks
// to D-Bus or AT-SPI (both libraries read the address once).
//
// libatspi initialises once per process, so a test program keeps one session
// for all its tests (see `shared()`).
//
//   auto* bus = AtspiSession::shared();
//   if (!bus->isRunning()) GTEST_SKIP() << bus->skipReason();
class AtspiSession {
public:
    static std::unique_ptr<AtspiSession> start();
    // One session for the whole test program, started on first use and
    // stopped at exit.
    static AtspiSession* shared();
    ~AtspiSession();

    AtspiSession(const AtspiSession&) = delete;
    AtspiSession& operator=(const AtspiSession&) = delete;

    bool isRunning() const { return m_running; }
    const QString& skipReason() const { return m_skipReason; }
    const QString& busAddress() const { return m_address; }
    // For processes started under the session: the bus, the runtime folder,
    // the current DISPLAY, and NO_AT_BRIDGE removed.
    QProcessEnvironment environment() const;

private:
    AtspiSession() = default;
    bool launch();

    bool m_running = false;
    QString m_skipReason;
    QString m_address;
    QTemporaryDir m_runtime;
    QByteArray m_previousAddress;
    QByteArray m_previousRuntime;
    std::unique_ptr<QProcess> m_daemon;
    std::unique_ptr<QProcess> m_launcher;
};

// The GTK fixture window (tests/support/atspi-fixture.py) in its own process,
// started under the session and the current DISPLAY.
class AccessibleFixture {
public:
    struct Options {
        QString title = QStringLiteral("Accessibility fixture");
        QStringList labels;
        QString body; // text view content; none when empty
        int rows = 0; // rows of the table; none when 0
        int grid = 0; // extra labels in a grid
        QString password; // a password entry holding this; none when empty
        QStringList buttons; // check buttons (no text interface in GTK)
        QRect geometry{40, 40, 900, 700};
    };

    // Nothing when the helper did not come up (reason in `why`).
    static std::unique_ptr<AccessibleFixture> open(const AtspiSession& session, const Options& options, QString* why = nullptr);
    ~AccessibleFixture();

    qint64 pid() const { return m_process->processId(); }
    QString windowID() const { return m_windowID; }
    // "focus password", "focus entry", ...; true when the fixture answered.
    bool command(const QString& line);
    // Stops (SIGSTOP) or resumes (SIGCONT) the process.
    void freeze(bool frozen);
    // What the fixture wrote to its standard error so far (GTK's warnings).
    QString standardError();

private:
    AccessibleFixture() = default;
    bool readLine(QString& line, int timeoutMs);

    std::unique_ptr<QProcess> m_process;
    QString m_windowID;
};

} // namespace tavrik::test
