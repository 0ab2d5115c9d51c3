import QtQuick
import QtQuick.Templates as T
import Tavrik.Design

// A rounded 14 x 14 box followed by its label; the whole row takes clicks.
T.CheckBox {
    id: control

    padding: 0
    spacing: DS.spaceM
    implicitWidth: leftPadding + indicator.width + (text.length > 0 ? spacing + label.implicitWidth : 0) + rightPadding
    implicitHeight: Math.max(indicator.height, label.implicitHeight)
    font: DS.font(DS.Body)
    opacity: enabled ? 1 : 0.45

    indicator: Rectangle {
        x: control.leftPadding
        y: (control.height - height) / 2
        width: 14
        height: 14
        radius: DS.radiusSmall
        color: control.checked ? DS.accentStrong : DS.surface
        border.width: 1
        border.color: control.checked ? Qt.rgba(DS.inactive.r, DS.inactive.g, DS.inactive.b, 0) : DS.inactive
        Behavior on color {
            ColorAnimation {
                duration: 120
                easing.type: Easing.OutCubic
            }
        }
        Behavior on border.color {
            ColorAnimation {
                duration: 120
                easing.type: Easing.OutCubic
            }
        }

        DSIcon {
            anchors.centerIn: parent
            symbol: "checkmark"
            size: 10
            color: DS.onAccent
            opacity: control.checked ? 1 : 0
            Behavior on opacity {
                NumberAnimation {
                    duration: 120
                    easing.type: Easing.OutCubic
                }
            }
        }
    }
    contentItem: Text {
        id: label
        leftPadding: control.indicator.width + control.spacing
        text: control.text
        font: control.font
        color: DS.text
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        textFormat: Text.PlainText
    }
}
