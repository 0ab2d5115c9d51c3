#pragma once

#include "common/Clock.h"
#include "platform/notify/NotificationCenter.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace tavrik {

class AppState;
class CrashReporter;
class Notifier;
class SingleInstanceDBus;

// Where the application's own logic begins and ends. It owns no service:
// every action goes to the application state or the window manager.
//
// Its decisions: one copy at a time (a second launch asks the first to come
// forward and quits before touching anything); a data folder locked by
// another process ends the launch the same way; closing the last window never
// quits; quitting (the tray's Quit, SIGTERM or SIGINT, the session manager)
// first stops the screen streams and then finishes the storage, in a fixed
// order; files opened with the application go to the meeting importer; the
// answers to notifications open what they name.
//
// Main thread only.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    explicit AppDelegate(SingleInstanceDBus& instance, QObject* parent = nullptr);
    ~AppDelegate() override;

    // True once this launch has been told to end without clean-up; never false again.
    static bool quitting();

    // Before the event loop runs. False when another copy runs: it was asked
    // to come forward (and to open `files`) and this launch must end now.
    bool willFinishLaunching(const QStringList& files = {});
    // After the event loop started: categories, bootstrap, updater, then the
    // files this launch was opened with; the crash-report check follows four
    // seconds later.
    void finishLaunching(AppState& state, Notifier* notifier, const QStringList& files = {});
    // Ends this launch without clean-up (another copy, or the data folder's lock).
    void quitLaunch();
    // The ordinary quit: clean-up first, then the process ends.
    void requestQuit();
    bool isQuitCleanupDone() const { return m_cleanedUp; }

    // Another launch asked this copy to come forward.
    void activate();
    void handleOpenURLs(const QStringList& paths);
    // Where an opened recording goes: the meeting importer, wired by the application.
    void setRecordingImporter(std::function<void(const QString& path)> importer) { m_importRecording = std::move(importer); }
    void handleNotificationResponse(const NotificationResponse& response);

    // The first path that is a meeting package ("tavrik") or an audio or video
    // file, by its extension; nothing when none is.
    static std::optional<QString> chooseMeetingFile(const QStringList& paths);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void runQuitSequence();

    SingleInstanceDBus& m_instance;
    QPointer<AppState> m_state;
    std::unique_ptr<CrashReporter> m_crashReporter;
    std::function<void(const QString&)> m_importRecording;
    TimerHandle m_crashCheck;
    bool m_terminating = false;
    bool m_cleanedUp = false;
};

} // namespace tavrik
