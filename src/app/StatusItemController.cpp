#include "app/StatusItemController.h"

#include "app/AppSettings.h"
#include "app/AppState.h"
#include "app/AppStatus.h"
#include "app/PermissionManager.h"
#include "app/StatusIcon.h"
#include "app/WindowManager.h"
#include "app/MeetingServices.h"
#include "app/RecorderServices.h"
#include "app/SearchServices.h"
#include "capture/ActivityMonitor.h"
#include "common/Clock.h"
#include "common/Calendar.h"
#include "database/CaptureStore.h"
#include "database/Database.h"
#include "meetings/MeetingDetector.h"
#include "meetings/recorder/MeetingRecorder.h"
#include "recorder/ScreenRecorder.h"
#include "common/Log.h"
#include "common/MainThread.h"
#include "ui/design/DesignSystem.h"
#include "ui/design/ViewBuilder.h"
#include "ui/design/WindowVisibility.h"
#include "ui/home/HomeModel.h"
#include "ui/menubar/MenuBarPanelModel.h"
#include "ui/search/PreviewImages.h"
#include "ui/menubar/PopoverPlacement.h"
#include "ui/rewind/TimelineViewModel.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QPalette>
#include <QPixmap>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QtMath>

namespace tavrik {

namespace {

// The tray host picks the size it needs; sharp renders for its usual scales.
constexpr qreal kIconScales[] = {1, 2, 3, 4};
// A click on the icon can take the focus from the popover just before the
// click itself arrives; that click must not open it again.
constexpr Clock::Duration kReopenGuard{300};

QIcon makeIcon(StatusIcon::State state, bool pip)
{
    const bool dark = DS::instance()->dark();
    QIcon icon;
    for (qreal scale : kIconScales)
        icon.addPixmap(QPixmap::fromImage(StatusIcon::render(state, pip, StatusIcon::labelColor(dark), scale)));
    return icon;
}

// The panel lives inside the controller, which the state owns, so the state
// outlives every call.
MenuBarPanelSource panelSource(AppState& state, StatusItemController& controller)
{
    MenuBarPanelSource source;
    const auto granted = [&state] { return state.permissions().screenRecording() == PermissionStatus::granted; };
    source.headline = [&state] { return state.recordingState().headline(); };
    source.message = [&state] { return state.captureStatusMessage(); };
    source.storageProblem = [&state] { return state.storageProblem().has_value(); };
    source.screenGranted = granted;
    source.capturing = [&state] { return state.monitor().intent().isRunning(); };
    source.recordingEnabled = [&state] { return state.settings().isRecordingEnabled(); };
    // The pause row follows the same state as the sidebar and the settings.
    source.recordingActive = [&state] { return state.recordingState().isOn(); };
    source.pausePending = [&state] { return state.recordingState().isResumable(); };
    source.suggestion = [&state]() -> std::optional<QString> {
        const auto& suggestion = state.meetings().detector().suggestion();
        return suggestion ? std::optional<QString>(suggestion->appName) : std::nullopt;
    };
    source.meetingRecording = [&state] { return state.isMeetingRecording(); };
    source.meeting = [&state] {
        const MeetingRecorder& recorder = state.meetings().recorder();
        PanelMeetingState meeting;
        meeting.status = static_cast<PanelMeetingState::Status>(recorder.status().kind);
        meeting.ambient = recorder.ambient();
        meeting.stopping = recorder.stopping();
        meeting.since = recorder.status().since;
        return meeting;
    };
    source.screenRecording = [&state] {
        const ScreenRecorder::Phase phase = state.screenRecorder().recorder().phase();
        return phase == ScreenRecorder::Phase::countdown || phase == ScreenRecorder::Phase::recording
            || phase == ScreenRecorder::Phase::finishing;
    };
    source.shortcutText = [&state](PanelShortcut name) {
        static constexpr AppSettings::Key kKeys[] = {AppSettings::Key::search, AppSettings::Key::rewind, AppSettings::Key::remember,
                                                     AppSettings::Key::recordScreen};
        return state.settings().shortcutText(kKeys[static_cast<int>(name)]);
    };

    // The two reads run off the main thread over the database and the time
    // the showing found: the state, and its clock, may be gone before a read
    // ends.
    source.database = [&state] { return state.database(); };
    source.now = [&state] { return state.clock().now(); };
    source.capturedToday = [](Database& database, const QDateTime& now) {
        const ManualClock at(now);
        return capturedSecondsToday(database, at, Calendar::current());
    };
    source.recentMoments = [](Database& database, const QDateTime& now) {
        const ManualClock at(now);
        // A filter that excludes nothing.
        return database.captures().recentCaptures(SearchFilter{}, 3, at);
    };

    source.setRecordingEnabled = [&state](bool enabled) { state.setRecordingEnabled(enabled); };
    source.pauseForOneHour = [&state] { state.pauseForOneHour(); };
    source.resume = [&state] { state.resumeFromPause(); };
    source.openWindow = [&state, &controller](PanelWindow window) {
        static constexpr WindowManager::Kind kKinds[] = {WindowManager::Kind::home,      WindowManager::Kind::search,
                                                         WindowManager::Kind::timeline,  WindowManager::Kind::meetings,
                                                         WindowManager::Kind::settings,  WindowManager::Kind::storageProblem,
                                                         WindowManager::Kind::onboarding};
        controller.closePopover();
        state.windows().open(kKinds[static_cast<int>(window)]);
    };
    source.openMoment = [&state, &controller](const SearchHit& hit) {
        controller.closePopover();
        state.windows().open(WindowManager::Kind::timeline);
        state.timelineModel().open(hit);
    };
    source.answerSuggestion = [&state](bool record) { state.meetings().answerSuggestion(record); };
    source.recordMeeting = [&state] { state.toggleMeetingRecording(); };
    source.stopMeeting = [&state] {
        // The audio memory would start again at once.
        if (state.meetings().recorder().ambient())
            state.settings().setAmbientAudio(false);
        state.stopMeetingRecording();
    };
    source.rememberNow = [&state] { state.rememberNow(); };
    source.toggleScreenRecording = [&state] { state.toggleScreenRecording(); };
    source.quit = [&controller] {
        controller.closePopover();
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    };
    return source;
}

} // namespace

StatusItemController::StatusItemController(AppState& state, QObject* parent)
    : QObject(parent)
    , m_state(state)
{
    m_visibility = new WindowVisibility(this);
    m_panel = new MenuBarPanelModel(panelSource(m_state, *this), this);

    m_icon = new QSystemTrayIcon(this);
    // No context menu: a right click reaches `activated` like a left one.
    connect(m_icon, &QSystemTrayIcon::activated, this, &StatusItemController::onActivated);
    connect(&m_state, &AppState::statusChanged, this, &StatusItemController::refresh);
    // The panel's other inputs: a call's suggestion, the meeting recorder's
    // busy states, the screen recorder, a storage problem, the shortcuts.
    MeetingDetector& detector = m_state.meetings().detector();
    MeetingRecorder& recorder = m_state.meetings().recorder();
    connect(&detector, &MeetingDetector::suggestionChanged, m_panel, &MenuBarPanelModel::refresh);
    connect(&recorder, &MeetingRecorder::stoppingChanged, m_panel, &MenuBarPanelModel::refresh);
    connect(&recorder, &MeetingRecorder::ambientChanged, m_panel, &MenuBarPanelModel::refresh);
    connect(&m_state.screenRecorder(), &RecorderServices::phaseChanged, m_panel, &MenuBarPanelModel::refresh);
    connect(&m_state, &AppState::storageProblemChanged, m_panel, &MenuBarPanelModel::refresh);
    connect(&m_state.settings(), &AppSettings::changed, m_panel, &MenuBarPanelModel::refresh);
    // Each time the popover comes on screen, today's time and the moments
    // are read again.
    connect(m_visibility, &WindowVisibility::isVisibleChanged, m_panel, [this] {
        if (m_visibility->isVisible())
            m_panel->showing();
    });
    // The label colour follows the appearance, which can change without any
    // change of the state.
    connect(DS::instance(), &DS::appearanceChanged, this, &StatusItemController::refreshIcon);
    // Escape in the popover arrives here.
    qApp->installEventFilter(this);
    refresh();
    // An XEmbed tray keeps a widget inside the icon, which must go while the
    // application still exists; this controller outlives it.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        delete m_popover;
        m_popover = nullptr;
        delete m_icon;
        m_icon = nullptr;
    });
    if (QSystemTrayIcon::isSystemTrayAvailable())
        m_icon->show();
    else
        qCInfo(lcApp, "No system tray on this desktop; Tavrik runs without a tray icon");
}

StatusItemController::~StatusItemController()
{
    delete m_popover;
}

bool StatusItemController::isShown() const
{
    return m_popover && m_popover->isVisible();
}

void StatusItemController::togglePopover()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (isShown()) {
        closePopover();
        return;
    }
    if (m_closedByFocusAt && m_state.clock().monotonicNow() - *m_closedByFocusAt < kReopenGuard) {
        m_closedByFocusAt.reset();
        return;
    }
    openPopover();
}

void StatusItemController::closePopover()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (m_popover)
        m_popover->hide();
}

void StatusItemController::openPopover()
{
    if (!m_icon || (!m_popover && !buildPopover()))
        return;
    // A permission granted meanwhile shows at once.
    m_state.permissions().refresh();
    // A meeting that failed for want of a microphone is told only while
    // there still is none; the answer comes from the sound server shortly.
    MeetingRecorder& recorder = m_state.meetings().recorder();
    if (recorder.status().kind == MeetingRecorder::Status::Kind::failed)
        recorder.refreshPermissions();
    m_panel->refresh();
    m_anchorTray = m_icon->geometry();
    m_anchorPointer = QCursor::pos();
    placePopover();
    m_popover->show();
    m_popover->raise();
    m_popover->requestActivate();
}

// Placed against the icon it opened from, again whenever its height
// changes while shown: a panel that grew downwards would cover the icon,
// and the next click on the icon would land on the panel's last row.
void StatusItemController::placePopover()
{
    QScreen* screen = QGuiApplication::screenAt(m_anchorTray.isValid() ? m_anchorTray.center() : m_anchorPointer);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(QPoint(), m_popover->size());
    m_popover->setPosition(popoverPosition(m_anchorTray, m_anchorPointer, area, m_popover->size()));
}

bool StatusItemController::buildPopover()
{
    auto* window = new QQuickWindow();
    // The moments show their apps' icons; the panel may be the first view
    // of memories the engine builds.
    PreviewImages::install(m_state.windows().engine(), m_state.searchServices().frameReaderSource());
    QQuickItem* root = ViewBuilder::make(m_state.windows().engine(), QStringLiteral("Tavrik.MenuBar"), QStringLiteral("MenuBarPanelView"),
                                         {{QStringLiteral("model"), QVariant::fromValue(m_panel)}}, window);
    if (!root) {
        delete window;
        return false;
    }
    window->setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    window->setTitle(QStringLiteral("Tavrik"));
    // The window takes the panel's own size; its height follows the content.
    const auto fit = [this, window, root] {
        window->resize(qCeil(root->implicitWidth()), qCeil(root->implicitHeight()));
        if (window->isVisible() && window == m_popover)
            placePopover();
    };
    fit();
    connect(root, &QQuickItem::implicitWidthChanged, window, fit);
    connect(root, &QQuickItem::implicitHeightChanged, window, fit);

    PipAnimations::gate(window, m_visibility);
    connect(window, &QWindow::visibleChanged, m_visibility, &WindowVisibility::setVisible);
    // Transient: a click elsewhere takes the focus, and that closes it.
    connect(window, &QWindow::activeChanged, this, [this, window] {
        if (window->isActive() || !window->isVisible())
            return;
        m_closedByFocusAt = m_state.clock().monotonicNow();
        window->hide();
    });
    // Items made by the engine cannot outlive it.
    connect(&m_state.windows(), &WindowManager::releasingEngine, this, [this] {
        delete m_popover;
        m_popover = nullptr;
    });
    m_popover = window;
    return true;
}

void StatusItemController::onActivated(QSystemTrayIcon::ActivationReason reason)
{
    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::Context)
        togglePopover();
}

void StatusItemController::refresh()
{
    m_panel->refresh();
    if (!m_icon)
        return;
    // A tray icon has no accessible name of its own: the StatusNotifierItem
    // host reads the tooltip to screen readers, so the tooltip carries the
    // label (the popover's title still tells looking away and permission).
    m_icon->setToolTip(AppStatus::trayLabel(m_state.monitor().intent()));
    refreshIcon();
}

void StatusItemController::refreshIcon()
{
    if (!m_icon)
        return;
    const CaptureIntent& intent = m_state.monitor().intent();
    m_icon->setIcon(makeIcon(StatusIcon::stateFor(intent), intent.isRunning()));
}

bool StatusItemController::eventFilter(QObject* watched, QEvent* event)
{
    if (m_popover && watched == m_popover && event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        closePopover();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tavrik
