import QtQuick
import QtQuick.Controls
import Tavrik.Design

// One numbered source under an answer. The texts come made from the hit
// (`sourceChipText`, `sourceAccessibleLabel`); a click only emits `clicked`,
// what it opens is the caller's.
AbstractButton {
    id: button
    property int index: 1
    property string chipText
    property string bundleID
    property string accessibleLabel

    hoverEnabled: true
    focusPolicy: Qt.NoFocus
    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight

    ToolTip.visible: hovered
    ToolTip.delay: 500
    ToolTip.text: "Show this moment in Rewind"
    Accessible.role: Accessible.Button
    Accessible.name: accessibleLabel

    background: null
    contentItem: Item {
        Row {
            id: row
            spacing: DS.spaceXS
            anchors.verticalCenter: parent.verticalCenter

            Rectangle {
                objectName: "sourceBadge"
                anchors.verticalCenter: parent.verticalCenter
                height: Math.max(17, badgeText.implicitHeight)
                width: Math.max(17, badgeText.implicitWidth + 4)
                radius: height / 2
                color: button.hovered ? DS.accentSoft : DS.sunken
                Behavior on color {
                    ColorAnimation {
                        duration: DS.quickDuration
                        easing.type: Easing.OutCubic
                    }
                }
                Text {
                    id: badgeText
                    objectName: "sourceBadgeText"
                    anchors.centerIn: parent
                    text: String(button.index)
                    font.family: DS.font(DS.Micro).family
                    font.pixelSize: 10
                    font.weight: Font.DemiBold
                    color: button.hovered ? DS.accentText : DS.textSecondary
                    Behavior on color {
                        ColorAnimation {
                            duration: DS.quickDuration
                            easing.type: Easing.OutCubic
                        }
                    }
                    textFormat: Text.PlainText
                }
            }
            DSChip {
                objectName: "sourceChip"
                anchors.verticalCenter: parent.verticalCenter
                text: button.chipText
                color: DS.tints[DS.tintIndex(button.bundleID)]
                isOn: button.hovered
            }
        }
    }
}
