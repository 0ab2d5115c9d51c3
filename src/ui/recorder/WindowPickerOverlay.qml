import QtQuick
import Tavrik.Design
import Tavrik.Recorder

// What one monitor shows while a window is picked: lightly dimmed, the
// window under the pointer left clear with an accent outline and its name,
// and the hint.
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
        strength: 0.2
        cut: overlay.model.marked
        hole: overlay.model.rect
    }
    Rectangle {
        objectName: "windowOutline"
        visible: overlay.model.marked
        x: overlay.model.rect.x
        y: overlay.model.rect.y
        width: overlay.model.rect.width
        height: overlay.model.rect.height
        color: "transparent"
        border.width: 3
        border.color: DS.accent
    }
    Rectangle {
        visible: overlay.model.marked && overlay.model.label.length > 0
        x: Math.max(0, overlay.model.rect.x) + 8
        y: Math.max(0, overlay.model.rect.y) + 8
        width: Math.min(windowName.implicitWidth + 16, Math.max(0, overlay.model.rect.width - 16))
        height: windowName.implicitHeight + 8
        radius: DS.radiusSmall
        color: DS.accent

        Text {
            id: windowName
            objectName: "windowName"
            anchors.fill: parent
            anchors.leftMargin: 8
            anchors.rightMargin: 8
            verticalAlignment: Text.AlignVCenter
            text: overlay.model.label
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font: DS.font(DS.BodyMedium)
            color: DS.onAccent
        }
    }
    Rectangle {
        anchors.centerIn: hint
        width: hint.implicitWidth + 28
        height: hint.implicitHeight + 14
        radius: height / 2
        color: Qt.rgba(0, 0, 0, 0.55)
    }
    Text {
        id: hint
        objectName: "pickerHint"
        anchors.centerIn: parent
        text: qsTr("Click the window to record · Esc to cancel")
        textFormat: Text.PlainText
        font: Qt.font({
            "family": DS.font(DS.BodyMedium).family,
            "pixelSize": 15,
            "weight": Font.Medium
        })
        color: "white"
    }
}
