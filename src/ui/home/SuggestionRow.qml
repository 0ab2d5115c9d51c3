import QtQuick
import QtQuick.Templates as T
import Tavrik.Design

// One suggested question of the empty chat; the whole row takes the click.
T.AbstractButton {
    id: row

    hoverEnabled: true
    focusPolicy: Qt.NoFocus
    padding: 0
    implicitWidth: label.implicitWidth + 24
    implicitHeight: 36
    Accessible.name: text

    background: Rectangle {
        objectName: "suggestionFill"
        radius: DS.radiusCard
        color: row.hovered ? DS.hover : Qt.rgba(DS.hover.r, DS.hover.g, DS.hover.b, 0)
        Behavior on color {
            ColorAnimation {
                duration: DS.quickDuration
                easing.type: Easing.OutCubic
            }
        }
    }
    contentItem: Item {
        Row {
            id: label
            x: 12
            width: row.width - 24
            anchors.verticalCenter: parent.verticalCenter
            spacing: DS.spaceM
            Item {
                width: 16
                height: 16
                anchors.verticalCenter: parent.verticalCenter
                DSIcon {
                    objectName: "suggestionArrow"
                    anchors.centerIn: parent
                    symbol: "arrow.up.right"
                    size: 11
                    color: row.hovered ? DS.accent : DS.textTertiary
                    Behavior on color {
                        ColorAnimation {
                            duration: DS.quickDuration
                            easing.type: Easing.OutCubic
                        }
                    }
                }
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, label.width - 24)
                text: row.text
                font: DS.font(DS.Body)
                color: DS.text
                elide: Text.ElideRight
                textFormat: Text.PlainText
            }
        }
    }
}
