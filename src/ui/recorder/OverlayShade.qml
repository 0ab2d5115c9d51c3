import QtQuick

// Black at `strength` over the whole overlay, with `hole` (when `cut`) left
// clear: four bands around it, since the software renderer cannot punch
// through a fill. Its edges sit on whole pixels, so neighbouring bands never
// darken a shared row twice.
Item {
    id: shade
    property bool cut: false
    property rect hole
    property real strength: 0.35
    readonly property color tone: Qt.rgba(0, 0, 0, strength)
    readonly property real holeLeft: Math.round(Math.max(0, Math.min(width, hole.x)))
    readonly property real holeTop: Math.round(Math.max(0, Math.min(height, hole.y)))
    readonly property real holeRight: Math.round(Math.max(holeLeft, Math.min(width, hole.x + hole.width)))
    readonly property real holeBottom: Math.round(Math.max(holeTop, Math.min(height, hole.y + hole.height)))

    Rectangle {
        visible: !shade.cut
        anchors.fill: parent
        color: shade.tone
    }
    Rectangle {
        visible: shade.cut
        width: shade.width
        height: shade.holeTop
        color: shade.tone
    }
    Rectangle {
        visible: shade.cut
        y: shade.holeBottom
        width: shade.width
        height: shade.height - shade.holeBottom
        color: shade.tone
    }
    Rectangle {
        visible: shade.cut
        y: shade.holeTop
        width: shade.holeLeft
        height: shade.holeBottom - shade.holeTop
        color: shade.tone
    }
    Rectangle {
        visible: shade.cut
        x: shade.holeRight
        y: shade.holeTop
        width: shade.width - shade.holeRight
        height: shade.holeBottom - shade.holeTop
        color: shade.tone
    }
}
