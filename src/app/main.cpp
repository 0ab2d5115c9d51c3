// The tavrik application: a tray process that remembers the screen.
#include "app/AppDelegate.h"
#include "app/AppIntents.h"
#include "app/SearchServices.h"
#include "app/AppSettings.h"
#include "app/AppState.h"
#include "app/AppVersion.h"
#include "app/Notifier.h"
#include "app/PermissionManager.h"
#include "app/ScreenTour.h"
#include "app/UnixSignalWatcher.h"
#include "common/HeapRelease.h"
#include "common/Log.h"
#include "app/MeetingServices.h"
#include "meetings/import/MeetingImporter.h"
#include "speech/speakers/VoiceSeparation.h"
#include "models/ModelStore.h"
#include "speech/WhisperChannel.h"
#include "platform/autostart/AutostartEntry.h"
#include "platform/crash/CrashWriterLinux.h"
#include "platform/instance/ProcessExit.h"
#include "platform/instance/SingleInstanceDBus.h"
#include "platform/intents/ApplicationActionsDBus.h"
#include "platform/notify/NotificationCenterDBus.h"
#include "ui/design/ControlStyle.h"
#include "ui/design/DesignSystem.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <memory>

extern "C" {
#include <libavutil/log.h>
}
#include <sys/stat.h>

using namespace tavrik;

int main(int argc, char* argv[])
{
    // Everything the application creates is the user's alone.
    ::umask(077);
    // Before any thread starts: a long day of capture must not fragment the heap.
    HeapRelease::mapLargeBlocksApart();
    // First, so a crash anywhere later leaves a report for the next launch.
    CrashWriterLinux::install(
        CrashWriterLinux::standardFolder(),
        {appVersion(), appBuildNumber(), CrashWriterLinux::osVersion(), QStringLiteral(TAVRIK_BUNDLE_ID), QStringLiteral("Tavrik")});

    // FFmpeg's own notes (encoder statistics, custom-I/O hints) are noise in
    // our log; its errors still show.
    av_log_set_level(AV_LOG_ERROR);

    QApplication::setApplicationName(QStringLiteral("Tavrik"));
    QApplication::setOrganizationName(QStringLiteral("Tavrik"));
    QApplication::setApplicationVersion(appVersion());
    QApplication::setDesktopFileName(QStringLiteral(TAVRIK_BUNDLE_ID));
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    // Before any window's QML loads, so plain controls take the design system's look.
    ds::useControlStyle();
    qSetMessagePattern(QStringLiteral("%{time yyyy-MM-ddThh:mm:ss.zzz} %{category} %{type}: %{message}"));
    // Before any window, so every view finds the bundled families.
    ds::registerBundledFonts();

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A private, encrypted memory of your screen."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption autostart(QString::fromLatin1(AutostartEntry::kAutostartArgument).mid(2),
                                       QStringLiteral("Started by the desktop at login (opens no window)."));
    parser.addOption(autostart);
    QCommandLineOption relaunchAfter(QString::fromLatin1(PermissionManager::kRelaunchAfterOption),
                                     QStringLiteral("Started by a relaunch: waits for this process to end first."), QStringLiteral("pid"));
    relaunchAfter.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(relaunchAfter);
    // The desktop entry's quick actions start the program with this; the
    // running copy performs it, or this launch does once it has started.
    const QCommandLineOption actionOption(QStringLiteral("action"),
                                          QStringLiteral("Runs a quick action: search, ask, last-meeting-summary or open-rewind."),
                                          QStringLiteral("name"));
    parser.addOption(actionOption);
    // `make screens`: a picture of every window into the folder, then quit.
    QCommandLineOption screensOption(QStringLiteral("screens"), QStringLiteral("Saves a picture of every window into the folder."),
                                     QStringLiteral("folder"));
    screensOption.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(screensOption);
    parser.addPositionalArgument(QStringLiteral("files"), QStringLiteral("Meeting recordings to import."), QStringLiteral("[files...]"));
    parser.process(app);
    QStringList files;
    for (const QString& file : parser.positionalArguments())
        files << QFileInfo(file).absoluteFilePath();

    // The old copy owns the single-instance name until it has quit; taking
    // over earlier would only hand this launch back to it.
    if (parser.isSet(relaunchAfter) && !waitForProcessExit(parser.value(relaunchAfter).toLongLong(), PermissionManager::kRelaunchWait))
        qCWarning(lcApp, "The copy that asked for this relaunch is still running");

    SingleInstanceDBus instance;
    const QString launchAction = parser.value(actionOption);
    if (!launchAction.isEmpty() && instance.otherInstancePid()) {
        if (!ApplicationActionsDBus::activateOther(instance.bus(), launchAction))
            qCWarning(lcApp, "The running Tavrik did not run the action %s", qPrintable(launchAction));
        return 0;
    }
    // Before the name is claimed, so the actions are exported with it.
    ApplicationActionsDBus actions(instance);
    AppDelegate delegate(instance);
    if (!delegate.willFinishLaunching(files))
        return 0;

    NotificationCenterDBus notificationCenter;
    Notifier notifier(AppSettings::shared(), notificationCenter);
    AppEnvironment environment;
    environment.launchedAsLoginItem = parser.isSet(autostart);
    AppState& state = AppState::shared(std::move(environment));
    AppIntents intents([&state] { return state.database(); }, state.windows());
    intents.setAsking(AppIntents::askingLikeSearch(state.searchServices().baseServices()));
    const auto show = [&notifier](const QString& answer) { notifier.post(QStringLiteral("Tavrik"), answer, QStringLiteral("action")); };
    intents.attach(actions, show);

    // Opened recordings become meetings through the built-in engine's
    // channel; without the speech model the importer asks for it.
    MeetingImporter& importer = MeetingImporter::shared();
    MeetingImporter::Hooks importHooks;
    importHooks.database = [&state] { return state.database(); };
    importHooks.chooseFile = []() -> std::optional<QString> {
        const QString path = QFileDialog::getOpenFileName(nullptr, QString::fromUtf8(MeetingImporter::kChooseMessage), QDir::homePath(),
                                                          QString::fromUtf8(MeetingImporter::kDialogFilter));
        return path.isEmpty() ? std::nullopt : std::optional(path);
    };
    importHooks.speechModelInstalled = [] { return ModelStore::shared().installed(ModelPackage::Kind::speech).has_value(); };
    // Imported meetings keep the meeting language setting, which follows
    // the desktop's preferred languages.
    importHooks.meetingLanguage = [] { return AppSettings::defaultMeetingLanguage(); };
    WhisperChannel::Options importOptions;
    importOptions.makeSeparation = makeSpeakerSeparation();
    importHooks.makeChannel = whisperImportChannelFactory(std::move(importOptions));
    importHooks.meetingEnded = [&state](std::int64_t meetingID, bool ambient, bool userTitle) {
        state.meetings().meetingEnded(meetingID, ambient, userTitle);
    };
    // The meetings window shows the import under way, then the new meeting.
    importHooks.showMeetings = [&state] { state.windows().open(WindowManager::Kind::meetings); };
    importHooks.showMeeting = [&state](std::int64_t meetingID) { state.openMeeting(meetingID); };
    importer.setHooks(std::move(importHooks));
    delegate.setRecordingImporter([&importer](const QString& path) { importer.importRecording(path); });

    // Before launch finishes, so warnings of the first window count too.
    std::unique_ptr<ScreenTour> tour;
    if (parser.isSet(screensOption))
        tour = std::make_unique<ScreenTour>(state, parser.value(screensOption), [&delegate] { delegate.requestQuit(); });

    UnixSignalWatcher signalWatcher({SIGTERM, SIGINT, SIGHUP});
    QObject::connect(&signalWatcher, &UnixSignalWatcher::received, &delegate, [&delegate](int) { delegate.requestQuit(); });

    QTimer::singleShot(0, &delegate, [&] {
        delegate.finishLaunching(state, &notifier, files);
        if (tour && !AppDelegate::quitting())
            tour->start();
        if (launchAction.isEmpty() || AppDelegate::quitting())
            return;
        // As from a launcher: no caller takes the answer, so it is shown.
        const bool known = intents.perform({launchAction, {}, false}, [show](const QString& answer) {
            if (!answer.isEmpty())
                show(answer);
        });
        if (!known)
            qCWarning(lcApp, "No such action: %s", qPrintable(launchAction));
    });
    const int status = app.exec();
    return tour ? std::max(status, tour->exitCode()) : status;
}
