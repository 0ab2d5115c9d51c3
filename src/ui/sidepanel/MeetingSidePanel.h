#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRect>

#include <memory>
#include <optional>

namespace tavrik {

class FloatingWindows;

// The small floating window beside the user's work while a call is
// suggested, a meeting is recorded or a finished meeting lingers. Frameless,
// kept above other windows and on every desktop; showing it never takes the
// focus from the window the user works in, yet a click into it gives it the
// keyboard (for notes and questions). Its background moves it and the
// bottom-right corner resizes it, down to 272 × 64.
//
// Created once and kept; whoever owns it orders it in and out. The first
// time it comes up it goes to the top right of the screen under the pointer;
// afterwards it keeps where the user put it, pulled back inside its screen's
// free area whenever it is shown again. Main thread.
class MeetingSidePanel final : public QQuickWindow {
    Q_OBJECT
public:
    static constexpr int kWidth = 340;
    static constexpr int kHeight = 560;
    static constexpr int kMargin = 16; // from the screen's right and top edges
    static constexpr int kBottomGap = 8; // kept free at the screen's bottom
    static constexpr QSize kMinimumSize{272, 64};
    static constexpr int kGripSize = 16; // the resizing corner, square

    explicit MeetingSidePanel(std::shared_ptr<FloatingWindows> windows);
    ~MeetingSidePanel() override;

    // The panel's frame on a screen whose free area is `available` (global,
    // y down): the first placement when `current` is none, else `current`
    // pulled inside. Pure, for tests.
    static QRect placement(const QRect& available, const std::optional<QRect>& current);

    // Positions the panel (see above); nothing when there is no screen.
    void place();
    // Shows the panel without activating it; a hidden panel is placed first.
    void orderFront();
    void orderOut();

    bool placed() const { return m_placed; }
    // Where the panel is: the display server's answer while it is shown
    // (the toolkit's can be stale just after showing), else where it was
    // last put or left.
    QRect frame() const;
    // The height to restore when unfolded (points), kept by its owner.
    double unfoldedHeight() const { return m_unfoldedHeight; }
    void setUnfoldedHeight(double height) { m_unfoldedHeight = height; }

    // The view shown inside, which fills the panel; null brings back the
    // empty placeholder. The caller keeps ownership of `content`.
    void setContent(QQuickItem* content);
    QQuickItem* content() const { return m_content; }

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    QScreen* targetScreen() const;
    void fillWithContent();

    std::shared_ptr<FloatingWindows> m_windows;
    bool m_placed = false;
    // Where it was last put or left, taken before hiding.
    std::optional<QRect> m_frame;
    double m_unfoldedHeight = kHeight;
    QQuickItem* m_background = nullptr; // owned by the content item
    QPointer<QQuickItem> m_placeholder;
    QPointer<QQuickItem> m_content;
};

} // namespace tavrik
