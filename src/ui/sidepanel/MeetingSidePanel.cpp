#include "ui/sidepanel/MeetingSidePanel.h"

#include "platform/desktop/FloatingWindows.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QQuickItem>
#include <QScreen>

#include <algorithm>

namespace tavrik {

namespace {

// Lies under the content and takes the presses no control of it took: those
// are on the panel's background, which moves the panel.
class DragBackground final : public QQuickItem {
public:
    explicit DragBackground(QQuickItem* parent)
        : QQuickItem(parent)
    {
        setAcceptedMouseButtons(Qt::LeftButton);
        setZ(-1);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (window())
            window()->startSystemMove();
        event->accept();
    }
};

} // namespace

MeetingSidePanel::MeetingSidePanel(std::shared_ptr<FloatingWindows> windows)
    : m_windows(std::move(windows))
{
    setTitle(QStringLiteral("Meeting"));
    // A tool window stays off the taskbar; above ordinary windows.
    setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    // The window manager gives a window shown with user time 0 no focus;
    // it still takes the focus when clicked.
    setProperty("_q_showWithoutActivating", true);
    setColor(Qt::transparent);
    setMinimumSize(kMinimumSize);
    resize(kWidth, kHeight);
    m_background = new DragBackground(contentItem());
    m_placeholder = new QQuickItem(contentItem());
    m_content = m_placeholder;
    fillWithContent();
    connect(this, &QWindow::widthChanged, this, &MeetingSidePanel::fillWithContent);
    connect(this, &QWindow::heightChanged, this, &MeetingSidePanel::fillWithContent);
}

MeetingSidePanel::~MeetingSidePanel() = default;

QRect MeetingSidePanel::placement(const QRect& available, const std::optional<QRect>& current)
{
    // Edges as coordinates, so the arithmetic is free of QRect's inclusive
    // right() and bottom().
    const int left = available.x();
    const int top = available.y();
    const int right = available.x() + available.width();
    const int bottom = available.y() + available.height();
    QRect frame;
    if (current) {
        frame = *current;
    } else {
        const int height = std::min(available.height() - 2 * kMargin, kHeight);
        frame = QRect(right - kWidth - kMargin, top + kMargin, kWidth, height);
    }
    frame.setHeight(std::min(frame.height(), available.height() - kMargin));
    int y = frame.y();
    y = std::min(y, bottom - kBottomGap - frame.height());
    // Applied last: the top edge stays reachable whatever happens below.
    y = std::max(y, top);
    int x = frame.x();
    x = std::max(x, left);
    x = std::min(x, right - frame.width());
    frame.moveTo(x, y);
    return frame;
}

QScreen* MeetingSidePanel::targetScreen() const
{
    if (m_placed) {
        // The screen it overlaps most: dragged partly off, its centre may
        // be on no screen at all.
        const QRect frame = this->frame();
        QScreen* best = nullptr;
        qint64 bestArea = 0;
        for (QScreen* candidate : QGuiApplication::screens()) {
            const QRect overlap = candidate->geometry() & frame;
            const qint64 area = qint64(overlap.width()) * overlap.height();
            if (area > bestArea) {
                best = candidate;
                bestArea = area;
            }
        }
        return best ? best : QGuiApplication::primaryScreen();
    }
    const QPoint pointer = QCursor::pos();
    for (QScreen* candidate : QGuiApplication::screens()) {
        if (candidate->geometry().contains(pointer))
            return candidate;
    }
    return QGuiApplication::primaryScreen();
}

void MeetingSidePanel::place()
{
    QScreen* target = targetScreen();
    if (!target)
        return;
    const QRect available = target->availableGeometry();
    std::optional<QRect> current;
    if (m_placed)
        current = frame();
    m_placed = true;
    if (screen() != target)
        setScreen(target);
    const QRect frame = placement(available, current);
    setGeometry(frame);
    m_frame = frame;
}

QRect MeetingSidePanel::frame() const
{
    if (isVisible() && m_windows && handle()) {
        if (const std::optional<QRect> actual = m_windows->frame(std::uint32_t(winId())))
            return *actual;
    }
    if (!isVisible() && m_frame)
        return *m_frame;
    return geometry();
}

void MeetingSidePanel::orderFront()
{
    if (!isVisible()) {
        place();
        // Before each show: the window manager drops its states from a
        // window that was hidden.
        create();
        if (m_windows)
            m_windows->keepOnAllDesktops(std::uint32_t(winId()));
    }
    show();
}

void MeetingSidePanel::orderOut()
{
    if (isVisible())
        m_frame = frame();
    hide();
}

void MeetingSidePanel::setContent(QQuickItem* content)
{
    if (m_content && m_content != content && m_content != m_placeholder)
        m_content->setParentItem(nullptr);
    if (!content)
        content = m_placeholder;
    m_placeholder->setVisible(content == m_placeholder);
    m_content = content;
    m_content->setParentItem(contentItem());
    fillWithContent();
}

void MeetingSidePanel::fillWithContent()
{
    m_background->setSize(size());
    if (m_content) {
        m_content->setPosition({0, 0});
        m_content->setSize(size());
    }
}

void MeetingSidePanel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        const QPointF at = event->position();
        // The corner resizes, whatever the content draws there.
        if (at.x() >= width() - kGripSize && at.y() >= height() - kGripSize) {
            startSystemResize(Qt::RightEdge | Qt::BottomEdge);
            event->accept();
            return;
        }
    }
    QQuickWindow::mousePressEvent(event);
}

} // namespace tavrik
