import QtQuick
import Tavrik.Design

// A floating panel's title bar: its title and a close button. Dragging it
// moves the enclosing FloatingPanel (through `panel`); without one the drag
// does nothing.
Item {
    id: header
    property string title
    // The FloatingPanel this header moves; null outside one.
    property var panel: null

    signal closeRequested

    implicitWidth: 200
    implicitHeight: 40
    Accessible.role: Accessible.Heading
    Accessible.name: title

    // Under the close button, so a click on it never counts as a move.
    MouseArea {
        id: drag
        property point pressAt
        property bool moving: false
        anchors.fill: parent
        onPressed: mouse => {
            pressAt = mapToItem(null, mouse.x, mouse.y)
            moving = false
        }
        onPositionChanged: mouse => {
            const at = mapToItem(null, mouse.x, mouse.y)
            const moved = Qt.point(at.x - pressAt.x, at.y - pressAt.y)
            if (!moving && Math.hypot(moved.x, moved.y) < 10)
                return
            moving = true
            if (header.panel)
                header.panel.dragging = moved
        }
        onReleased: {
            if (moving && header.panel) {
                header.panel.offset = Qt.point(header.panel.offset.x + header.panel.dragging.x,
                                               header.panel.offset.y + header.panel.dragging.y)
                header.panel.dragging = Qt.point(0, 0)
            }
            moving = false
        }
    }
    Text {
        x: 16
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width - 16 - closeButton.width - 8 - 8
        text: header.title
        font: DS.font(DS.BodyStrong)
        color: DS.text
        elide: Text.ElideRight
        maximumLineCount: 1
        textFormat: Text.PlainText
    }
    DSIconButton {
        id: closeButton
        objectName: "panelClose"
        anchors.right: parent.right
        anchors.rightMargin: DS.spaceM
        anchors.verticalCenter: parent.verticalCenter
        symbol: "xmark"
        label: "Close"
        small: true
        onClicked: header.closeRequested()
    }
    DSDivider {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
    }
}
