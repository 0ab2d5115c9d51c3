import QtQuick
import Tavrik.Design

// A movable card over Rewind's frame. Only its PanelHeader moves it, so
// clicks, selection and scrolling inside the content are never moves.
// Offsets accumulate without clamping; a new panel starts at `initial`.
Item {
    id: panel
    property point initial: Qt.point(0, 0)
    // The sum of the finished drags, and the drag in progress.
    property point offset: Qt.point(0, 0)
    property point dragging: Qt.point(0, 0)
    default property alias content: card.content

    x: initial.x + offset.x + dragging.x
    y: initial.y + offset.y + dragging.y
    width: card.implicitWidth
    height: card.implicitHeight

    // The shadow: black at 18 %, 18 soft, 6 down, drawn as layered rims.
    Repeater {
        model: 6
        Rectangle {
            required property int index
            x: -index * 3
            y: 6 - index * 3 + 3
            width: panel.width + index * 6
            height: panel.height + index * 6 - 3
            radius: 20 + index * 3
            color: Qt.rgba(0, 0, 0, 0.18 / 6 * (1 - index / 6))
        }
    }
    DSCard {
        id: card
        cornerRadius: 20
        anchors.fill: parent
    }
}
