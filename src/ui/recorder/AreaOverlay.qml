import QtQuick
import Tavrik.Design
import Tavrik.Recorder

// What one monitor shows while an area is dragged: dimmed, with the hint
// until the drag starts here, then the rectangle cut out of the dimming,
// outlined in white, its size above it.
Item {
    id: overlay
    required property ScreenOverlayModel model

    // The monitor as it was, where the desktop cannot show through.
    ScreenStill {
        anchors.fill: parent
        model: overlay.model
    }
    OverlayShade {
        anchors.fill: parent
        cut: overlay.model.marked
        hole: overlay.model.rect
    }
    // A 1.5 stroke centred 0.5 outside the rectangle.
    Rectangle {
        objectName: "areaOutline"
        visible: overlay.model.marked
        x: overlay.model.rect.x - 1.25
        y: overlay.model.rect.y - 1.25
        width: overlay.model.rect.width + 2.5
        height: overlay.model.rect.height + 2.5
        color: "transparent"
        border.width: 1.5
        border.color: "white"
    }
    Text {
        objectName: "sizeLabel"
        visible: overlay.model.marked
        x: overlay.model.rect.x
        y: overlay.model.rect.y - 6 - height
        text: overlay.model.label
        textFormat: Text.PlainText
        font: Qt.font({
            "family": DS.font(DS.Mono).family,
            "pixelSize": 12,
            "weight": Font.Medium
        })
        color: "white"
    }
    Text {
        objectName: "areaHint"
        visible: !overlay.model.marked
        anchors.centerIn: parent
        text: qsTr("Drag to choose an area · Esc to cancel")
        textFormat: Text.PlainText
        font: Qt.font({
            "family": DS.font(DS.BodyMedium).family,
            "pixelSize": 15,
            "weight": Font.Medium
        })
        color: "white"
    }
}
