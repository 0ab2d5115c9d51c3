#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

namespace tavrik::test {

// A private sound server for one test program: `pulseaudio -n` with its own
// runtime folder, no modules but ours, and two null sinks: "speakers" (the
// default sink, what the desktop plays) and "micsink", whose remapped monitor
// "mic" is the default source, so sound played into "micsink" is what the
// microphone hears. PULSE_SERVER points at its socket while the session lives,
// for this process and every child it starts.
//
//   auto pulse = PulseSession::start();
//   if (!pulse->isRunning()) GTEST_SKIP() << pulse->skipReason();
class PulseSession {
public:
    static constexpr const char* kSpeakers = "speakers";
    static constexpr const char* kMicrophoneSink = "micsink";
    static constexpr const char* kMicrophone = "mic";

    static std::unique_ptr<PulseSession> start();
    ~PulseSession();

    PulseSession(const PulseSession&) = delete;
    PulseSession& operator=(const PulseSession&) = delete;

    bool isRunning() const { return m_running; }
    const QString& skipReason() const { return m_skipReason; }
    QString serverAddress() const; // "unix:<socket>"

    // Speaks the text with espeak-ng into a sink and waits until it has been
    // played; false when that failed or took longer than the bound.
    bool speak(const QString& sink, const QString& text, std::chrono::milliseconds bound = std::chrono::seconds(20)) const;

    // A stand-in for a meeting app holding the microphone: parecord recording
    // from the default source, its client labelled with the application id.
    // Stop it with stopProcess() or by dropping it.
    std::unique_ptr<QProcess> startMeetingApp(const QString& applicationId) const;

    // parecord recording from `source` (the default source when empty), its
    // client given `properties` in PULSE_PROP's form ("key=value key=value").
    std::unique_ptr<QProcess> startRecorder(const QString& properties, const QString& source = {}) const;
    // A recording client whose stream stands corked (parecord cannot do
    // that); returns once the stream exists, or null when it did not come.
    std::unique_ptr<QProcess> startCorkedRecorder(const QString& properties, const QString& source = {}) const;

    // Runs pactl against the server; false when it failed. Its standard
    // output goes to `output` when given.
    bool pactl(const QStringList& arguments, QString* output = nullptr) const;

    // Ends the server at once, as a crash would.
    void kill();

private:
    PulseSession() = default;
    bool launch();

    bool m_running = false;
    QString m_skipReason;
    QTemporaryDir m_folder;
    QString m_socket;
    QByteArray m_previousServer;
    bool m_hadServer = false;
    std::unique_ptr<QProcess> m_server;
};

// Runs the event loop until `done` holds or `boundMs` has passed: for sound
// that reaches the code under test through the server and other threads.
bool pumpUntil(const std::function<bool()>& done, int boundMs = 15'000);

// A fixture with a fresh PulseSession (m_pulse) for each test, skipped when
// none can start. A subclass's SetUp calls this one first and returns when the
// test was skipped.
class PulseSessionTest : public ::testing::Test {
protected:
    void SetUp() override;

    // Polls `done` until it holds or `bound` has passed, without running the
    // event loop: for waits on the server and its clients, never on the code
    // under test's own timers.
    static bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds bound = std::chrono::seconds(15));

    std::unique_ptr<PulseSession> m_pulse;
};

// A socket that takes connections and never answers: a hung sound server.
class SilentServer {
public:
    explicit SilentServer(const QString& path);
    ~SilentServer();
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    bool isListening() const { return m_listening; }

private:
    int m_fd = -1;
    bool m_listening = false;
};

} // namespace tavrik::test
