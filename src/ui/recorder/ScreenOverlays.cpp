#include "ui/recorder/ScreenOverlays.h"

#include "platform/desktop/FloatingWindows.h"
#include "ui/design/ViewBuilder.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSGImageNode>
#include <QScreen>

namespace tavrik {

void ScreenOverlayModel::mark(const QRectF& rect, const QString& label)
{
    if (m_marked && rect == m_rect && label == m_label)
        return;
    m_marked = true;
    m_rect = rect;
    m_label = label;
    emit changed();
}

void ScreenOverlayModel::clear()
{
    if (!m_marked)
        return;
    m_marked = false;
    m_rect = {};
    m_label.clear();
    emit changed();
}

void ScreenOverlayModel::setPicture(QImage picture)
{
    if (picture.isNull() && m_picture.isNull())
        return;
    m_picture = std::move(picture);
    emit pictureChanged();
}

ScreenStill::ScreenStill(QQuickItem* parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents);
}

void ScreenStill::setModel(ScreenOverlayModel* model)
{
    if (model == m_model)
        return;
    disconnect(m_pictureWatch);
    m_model = model;
    if (model) {
        m_pictureWatch = connect(model, &ScreenOverlayModel::pictureChanged, this, [this] {
            m_newPicture = true;
            update();
        });
    }
    m_newPicture = true;
    update();
    emit modelChanged();
}

QSGNode* ScreenStill::updatePaintNode(QSGNode* old, UpdatePaintNodeData*)
{
    auto* node = static_cast<QSGImageNode*>(old);
    if (m_newPicture) {
        // A new texture once per showing: simpler than swapping one in.
        m_newPicture = false;
        delete node;
        node = nullptr;
        if (!m_model || m_model->picture().isNull())
            return nullptr;
        node = window()->createImageNode();
        node->setOwnsTexture(true);
        node->setTexture(window()->createTextureFromImage(m_model->picture()));
        node->setFiltering(QSGTexture::Linear);
    }
    if (node)
        node->setRect(boundingRect());
    return node;
}

ScreenOverlay::ScreenOverlay(QScreen* screen, const Input& input)
    : m_input(input)
    , m_monitor(screen)
    , m_model(new ScreenOverlayModel(this))
{
    // Override-redirect: no frame, no placement, no focus stealing by the
    // window manager, and above its panels and our own floating windows.
    setFlags(Qt::BypassWindowManagerHint | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setColor(Qt::transparent);
    setScreen(screen);
    setGeometry(screen->geometry());
    setCursor(Qt::CrossCursor);
}

ScreenOverlay::~ScreenOverlay()
{
    delete m_view;
}

void ScreenOverlay::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    if (isVisible() && event->button() == Qt::LeftButton && m_input.pressed)
        m_input.pressed(event->globalPosition());
}

void ScreenOverlay::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    if (isVisible() && m_input.moved)
        m_input.moved(event->globalPosition());
}

void ScreenOverlay::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (isVisible() && event->button() == Qt::LeftButton && m_input.released)
        m_input.released(event->globalPosition());
}

void ScreenOverlay::keyPressEvent(QKeyEvent* event)
{
    event->accept();
    if (isVisible() && event->key() == Qt::Key_Escape && m_input.escape)
        m_input.escape();
}

ScreenOverlays::ScreenOverlays(QQmlEngine& engine, QString type, ScreenOverlay::Input input,
                               std::shared_ptr<FloatingWindows> floatingWindows, QObject* parent)
    : QObject(parent)
    , m_engine(engine)
    , m_type(std::move(type))
    , m_input(std::move(input))
    , m_floatingWindows(std::move(floatingWindows))
{
}

ScreenOverlays::~ScreenOverlays()
{
    // Not later: the overlays hold our input handlers.
    for (ScreenOverlay* overlay : m_overlays)
        delete overlay;
    for (ScreenOverlay* overlay : m_hidden)
        delete overlay;
}

void ScreenOverlays::prepare()
{
    if (shown())
        return;
    // Kept from the last choice while the monitors are the same: making the
    // windows and their views again costs more than showing them.
    const QList<QScreen*> screens = QGuiApplication::screens();
    bool same = qsizetype(m_hidden.size()) == screens.size();
    for (qsizetype i = 0; same && i < screens.size(); ++i)
        same = m_hidden[std::size_t(i)]->monitor() == screens[i] && m_hidden[std::size_t(i)]->geometry() == screens[i]->geometry();
    if (same)
        return;
    for (ScreenOverlay* overlay : m_hidden)
        overlay->deleteLater();
    m_hidden.clear();
    for (QScreen* screen : screens) {
        auto* overlay = new ScreenOverlay(screen, m_input);
        overlay->setView(ViewBuilder::make(m_engine, QStringLiteral("Tavrik.Recorder"), m_type,
                                           {{QStringLiteral("model"), QVariant::fromValue<QObject*>(overlay->model())}}, overlay));
        overlay->create();
        m_hidden.push_back(overlay);
    }
}

void ScreenOverlays::show()
{
    if (shown())
        return;
    prepare();
    m_overlays.swap(m_hidden);
    if (m_overlays.empty())
        return;
    const QPoint pointer = QCursor::pos();
    ScreenOverlay* underPointer = m_overlays.front();
    for (ScreenOverlay* overlay : m_overlays) {
        if (overlay->monitor() && overlay->monitor()->geometry().contains(pointer)) {
            underPointer = overlay;
            break;
        }
    }
    // Taken before any overlay maps, so none of them is in the picture.
    const bool still = m_floatingWindows && !m_floatingWindows->composited();
    for (ScreenOverlay* overlay : m_overlays) {
        overlay->model()->clear();
        overlay->model()->setPicture(still ? stillOf(overlay->monitor()) : QImage());
    }
    m_grabbed = false;
    // A window can take the grabs only once it is mapped; its first frame
    // says it is. A refused grab (another client holds one) is tried again
    // at the next frame.
    m_grabWatch = connect(
        underPointer, &QQuickWindow::frameSwapped, this, [this, underPointer] { grab(underPointer); }, Qt::QueuedConnection);
    for (ScreenOverlay* overlay : m_overlays)
        overlay->show();
}

void ScreenOverlays::grab(ScreenOverlay* overlay)
{
    if (m_grabbed || !overlay->isVisible())
        return;
    overlay->requestActivate();
    const bool keyboard = overlay->setKeyboardGrabEnabled(true);
    const bool mouse = overlay->setMouseGrabEnabled(true);
    m_grabbed = keyboard && mouse;
    if (!m_grabbed)
        overlay->requestUpdate(); // its next frame tries again
}

void ScreenOverlays::close()
{
    disconnect(m_grabWatch);
    for (ScreenOverlay* overlay : m_overlays) {
        overlay->setMouseGrabEnabled(false);
        overlay->setKeyboardGrabEnabled(false);
        overlay->hide();
        overlay->model()->setPicture({}); // a picture of the screen is not kept for longer than shown
    }
    m_hidden.swap(m_overlays);
    m_overlays.clear();
    m_grabbed = false;
}

QImage ScreenOverlays::stillOf(QScreen* screen)
{
    return screen ? screen->grabWindow(0).toImage() : QImage();
}

ScreenOverlay* ScreenOverlays::overlayAt(QPointF global) const
{
    for (ScreenOverlay* overlay : m_overlays) {
        if (overlay->monitor() && QRectF(overlay->monitor()->geometry()).contains(global))
            return overlay;
    }
    return nullptr;
}

} // namespace tavrik
