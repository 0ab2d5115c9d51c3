#include "app/StatusItemController.h"

#include "app/AppSettings.h"
#include "app/AppState.h"
#include "common/Log.h"

#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace tavrik {

namespace {

// Drawn, so the icon needs no file: a ring, filled while capture runs.
QIcon makeIcon(bool awake)
{
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x3b, 0x5b, 0xdb), 6));
    painter.setBrush(awake ? QColor(0x3b, 0x5b, 0xdb) : QColor(Qt::transparent));
    painter.drawEllipse(QRectF(8, 8, 48, 48));
    return QIcon(pixmap);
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
    m_icon->setIcon(makeIcon(title == u"Tavrik is awake"));
    m_title->setText(title);
    m_message->setText(m_state.captureStatusMessage());
    const std::optional<QString>& error = m_state.storageError();
    m_storage->setText(error.value_or(QString()));
    m_storage->setVisible(error.has_value());
    m_recording->setChecked(m_state.settings().isRecordingEnabled());
}

} // namespace tavrik
