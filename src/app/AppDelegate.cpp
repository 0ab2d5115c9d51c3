#include "app/AppDelegate.h"

#include "app/AppSettings.h"
#include "app/AppState.h"
#include "app/HomeServices.h"
#include "app/MeetingServices.h"
#include "app/CrashReporter.h"
#include "app/Notifier.h"
#include "app/PermissionManager.h"
#include "app/PhoneServices.h"
#include "app/Updater.h"
#include "app/WindowManager.h"
#include "capture/CaptureService.h"
#include "capture/WindowContext.h"
#include "common/Log.h"
#include "common/MainThread.h"
#include "platform/crash/CrashWriterLinux.h"
#include "platform/instance/SingleInstanceDBus.h"
#include "ui/pages/LifeModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeDatabase>

namespace tavrik {

namespace {
bool g_quitting = false;
}

AppDelegate::AppDelegate(SingleInstanceDBus& instance, QObject* parent)
    : QObject(parent)
    , m_instance(instance)
{
    connect(&m_instance, &SingleInstanceDBus::activateRequested, this, &AppDelegate::activate);
    connect(&m_instance, &SingleInstanceDBus::openFilesRequested, this, &AppDelegate::handleOpenURLs);
    if (QCoreApplication* app = QCoreApplication::instance()) {
        app->installEventFilter(this);
        // A quit that bypassed the event (an exit from elsewhere) still
        // finishes the storage before the state goes.
        connect(app, &QCoreApplication::aboutToQuit, this, [this] {
            if (!g_quitting && !m_cleanedUp)
                runQuitSequence();
        });
    }
}

AppDelegate::~AppDelegate() = default;

bool AppDelegate::quitting()
{
    return g_quitting;
}

bool AppDelegate::willFinishLaunching(const QStringList& files)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (m_instance.claim() != SingleInstanceDBus::Claim::otherRunning)
        return true;
    if (!files.isEmpty())
        m_instance.activateOther(files);
    quitLaunch();
    return false;
}

void AppDelegate::finishLaunching(AppState& state, Notifier* notifier, const QStringList& files)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (g_quitting)
        return;
    m_state = &state;
    // No move to an applications folder and no activation policy here: a
    // Linux application runs from where its package put it, with a tray icon.
    if (notifier) {
        notifier->registerCategories();
        connect(notifier, &Notifier::responded, this, &AppDelegate::handleNotificationResponse);
    }
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(gui, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState appState) {
            if (appState == Qt::ApplicationActive && m_state)
                m_state->permissions().refresh();
        });
    }
    if (!state.bootstrap()) {
        quitLaunch();
        return;
    }
    Updater::shared().start();
    m_crashReporter =
        std::make_unique<CrashReporter>(state.settings(), state.clock(), CrashWriterLinux::standardFolder(), QDir::homePath());
    m_crashCheck = state.clock().schedule(std::chrono::seconds(4), [this] {
        if (!g_quitting && !m_terminating)
            m_crashReporter->checkForCrash();
    });
    if (!files.isEmpty())
        handleOpenURLs(files);
}

void AppDelegate::quitLaunch()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (g_quitting)
        return;
    g_quitting = true;
    if (const std::optional<qint64> pid = m_instance.otherInstancePid()) {
        m_instance.activateOther();
        qCInfo(lcApp, "Another Tavrik is running (pid %lld); this launch quits", static_cast<long long>(*pid));
    } else {
        qCInfo(lcApp, "Data folder is locked by another process; this launch quits");
    }
    // Before the event loop runs this does nothing; the caller then returns.
    QCoreApplication::exit(0);
}

void AppDelegate::requestQuit()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (g_quitting || m_cleanedUp) {
        QCoreApplication::exit(0);
        return;
    }
    if (m_terminating)
        return;
    m_terminating = true;
    // Out of the caller's stack (a menu, a signal notifier), then in order.
    runOnMain(this, [this] {
        runQuitSequence();
        QCoreApplication::exit(0);
    });
}

bool AppDelegate::eventFilter(QObject* watched, QEvent* event)
{
    // The session manager's quit and QCoreApplication::quit() arrive as this
    // event; it waits for the clean-up, as a terminate-later answer would.
    if (event->type() == QEvent::Quit && watched == QCoreApplication::instance() && !g_quitting && !m_cleanedUp) {
        event->ignore();
        requestQuit();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void AppDelegate::runQuitSequence()
{
    if (m_cleanedUp)
        return;
    m_cleanedUp = true;
    if (m_state) {
        m_state->capture().stop();
        m_state->stopRecordingsForQuit();
        m_state->shutdown();
        m_state->contextProvider().restoreAccessibility();
    }
    qCInfo(lcApp, "Quit clean-up done");
}

void AppDelegate::activate()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    qCInfo(lcApp, "Another launch asked this copy to come forward");
    if (!m_state)
        return;
    if (!m_state->windows().raiseVisible())
        m_state->windows().open(WindowManager::Kind::home);
}

std::optional<QString> AppDelegate::chooseMeetingFile(const QStringList& paths)
{
    const QMimeDatabase mimes;
    for (const QString& path : paths) {
        const QString extension = QFileInfo(path).suffix().toLower();
        if (extension == u"tavrik")
            return path;
        if (extension.isEmpty())
            continue;
        const QMimeType type = mimes.mimeTypeForFile(QStringLiteral("file.") + extension, QMimeDatabase::MatchExtension);
        if (type.isDefault())
            continue;
        const QString name = type.name();
        if (name.startsWith(u"audio/") || name.startsWith(u"video/"))
            return path;
        for (const QString& parent : type.allAncestors()) {
            if (parent.startsWith(u"audio/") || parent.startsWith(u"video/"))
                return path;
        }
    }
    return std::nullopt;
}

void AppDelegate::handleOpenURLs(const QStringList& paths)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const std::optional<QString> chosen = chooseMeetingFile(paths);
    if (!chosen)
        return;
    if (m_importRecording)
        m_importRecording(*chosen);
    else
        qCInfo(lcApp, "Meeting import is not available in this build; %s was not imported", qUtf8Printable(QFileInfo(*chosen).fileName()));
}

void AppDelegate::handleNotificationResponse(const NotificationResponse& response)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (!m_state || !response.category)
        return;
    WindowManager& windows = m_state->windows();
    const QString& category = *response.category;
    if (category == Notifier::kMeetingCategory) {
        // Any answer (a button or a click) clears the suggestion; "Record"
        // also starts recording.
        m_state->meetings().answerSuggestion(response.action == Notifier::kMeetingRecordAction);
        return;
    }
    if (category == Notifier::kPhoneInboxCategory) {
        m_state->phone().answer(response);
        return;
    }
    if (category == Notifier::kWatchCategory) {
        const QString query = response.userInfo.value(QString(Notifier::kQueryKey));
        if (response.action == NotificationCenter::kDefaultAction && !query.isEmpty())
            windows.open(WindowManager::Kind::search);
        return;
    }
    if (category == Notifier::kFirstHourCategory || category == Notifier::kLoopsCategory) {
        // The overdue-promise reminder opens the Life page on its open loops.
        if (category == Notifier::kLoopsCategory)
            m_state->home().life().setTab(LifeModel::Tab::openLoops);
        windows.showHome(HomeSection::life);
    } else if (category == Notifier::kErrorCategory) {
        m_state->home().showErrors();
    }
}

} // namespace tavrik
