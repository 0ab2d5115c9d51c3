#include "ui/sidepanel/MeetingSidePanel.h"

#include "platform/desktop/StickyWindows.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QQuickItem>
#include <QScreen>

#include <algorithm>

namespace tavrik {

MeetingSidePanel::MeetingSidePanel(std::shared_ptr<StickyWindows> sticky)
    : m_sticky(std::move(sticky))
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
    if (m_placed)
        return screen() ? screen() : QGuiApplication::primaryScreen();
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
        current = geometry();
    m_placed = true;
    if (screen() != target)
        setScreen(target);
    setGeometry(placement(available, current));
}

void MeetingSidePanel::orderFront()
{
    if (!isVisible()) {
        place();
        // Before each show: the window manager drops its states from a
        // window that was hidden.
        create();
        if (m_sticky)
            m_sticky->keepOnAllDesktops(std::uint32_t(winId()));
    }
    show();
}

void MeetingSidePanel::orderOut()
{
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
    // A press no control took lands on the background, which moves the panel.
    if (!event->isAccepted() && event->button() == Qt::LeftButton) {
        startSystemMove();
        event->accept();
    }
}

} // namespace tavrik
