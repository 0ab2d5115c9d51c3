import QtQuick
import QtQuick.Templates as T
import Tavrik.Design

// One of the bar's three choices of what to record: a glyph and a title on
// a soft accent fill while chosen, the hover fill under the pointer.
T.AbstractButton {
    id: control
    property string symbol
    property bool selected: false
    property string help

    hoverEnabled: true
    padding: 0
    implicitWidth: row.implicitWidth + 24
    implicitHeight: 34
    Accessible.name: text
    Accessible.selected: selected
    T.ToolTip.text: help
    T.ToolTip.visible: hovered && help.length > 0
    T.ToolTip.delay: 600

    background: Rectangle {
        radius: 6
        color: control.selected ? DS.accentSoft : control.hovered ? DS.hover : Qt.rgba(DS.hover.r, DS.hover.g, DS.hover.b, 0)

        Behavior on color {
            ColorAnimation {
                duration: control.selected ? 180 : 100
                easing.type: Easing.OutCubic
            }
        }
    }
    contentItem: Item {
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 6

            DSIcon {
                anchors.verticalCenter: parent.verticalCenter
                symbol: control.symbol
                size: 14
                color: control.selected ? DS.accent : DS.textSecondary
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: control.text
                textFormat: Text.PlainText
                font: Qt.font({
                    "family": DS.font(DS.BodyMedium).family,
                    "pixelSize": 13,
                    "weight": Font.Medium
                })
                color: control.selected ? DS.accentText : DS.text
            }
        }
    }
}
