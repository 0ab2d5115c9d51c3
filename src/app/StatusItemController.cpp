#include "app/StatusItemController.h"

#include "app/AppSettings.h"
#include "app/AppState.h"
#include "app/StatusIcon.h"
#include "capture/ActivityMonitor.h"
#include "common/Log.h"

#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QMenu>
#include <QPalette>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace tavrik {

namespace {

// The tray host picks the size it needs; sharp renders for its usual scales.
constexpr qreal kIconScales[] = {1, 2, 3, 4};

QIcon makeIcon(StatusIcon::State state, bool pip)
{
    const bool dark = QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
    QIcon icon;
    for (qreal scale : kIconScales)
        icon.addPixmap(QPixmap::fromImage(StatusIcon::render(state, pip, StatusIcon::labelColor(dark), scale)));
    return icon;
}

} // namespace

StatusItemController::StatusItemController(AppState& state, QObject* parent)
    : QObject(parent)
    , m_state(state)
{
    m_menu = new QMenu();
    m_title = m_menu->addAction(QString());
    m_title->setEnabled(false);
    m_message = m_menu->addAction(QString());
    m_message->setEnabled(false);
    m_storage = m_menu->addAction(QString());
    m_storage->setEnabled(false);
    m_menu->addSeparator();
    m_recording = m_menu->addAction(QStringLiteral("Remember my screen"));
    m_recording->setCheckable(true);
    connect(m_recording, &QAction::triggered, this, [this](bool checked) { m_state.setRecordingEnabled(checked); });
    QAction* remember = m_menu->addAction(QStringLiteral("Remember this moment"));
    connect(remember, &QAction::triggered, this, [this] { m_state.rememberNow(); });
    m_menu->addSeparator();
    QAction* quit = m_menu->addAction(QStringLiteral("Quit Tavrik"));
    connect(quit, &QAction::triggered, qApp, &QCoreApplication::quit, Qt::QueuedConnection);

    m_icon = new QSystemTrayIcon(this);
    m_icon->setContextMenu(m_menu);
    connect(&m_state, &AppState::statusChanged, this, &StatusItemController::refresh);
    // The label colour follows the appearance, which can change without any
    // change of the state.
    qApp->installEventFilter(this);
    refresh();
    if (QSystemTrayIcon::isSystemTrayAvailable())
        m_icon->show();
    else
        qCInfo(lcApp, "No system tray on this desktop; Tavrik runs without a tray icon");
}

StatusItemController::~StatusItemController()
{
    delete m_menu;
}

bool StatusItemController::isShown() const
{
    return m_menu->isVisible();
}

void StatusItemController::refresh()
{
    const QString title = m_state.statusTitle();
    m_icon->setToolTip(title);
    refreshIcon();
    m_title->setText(title);
    m_message->setText(m_state.captureStatusMessage());
    const std::optional<QString>& error = m_state.storageError();
    m_storage->setText(error.value_or(QString()));
    m_storage->setVisible(error.has_value());
    m_recording->setChecked(m_state.settings().isRecordingEnabled());
}

void StatusItemController::refreshIcon()
{
    const CaptureIntent& intent = m_state.monitor().intent();
    m_icon->setIcon(makeIcon(StatusIcon::stateFor(intent), intent.isRunning()));
}

bool StatusItemController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange)
        refreshIcon();
    return QObject::eventFilter(watched, event);
}

} // namespace tavrik
