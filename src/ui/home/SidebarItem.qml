import QtQuick
import QtQuick.Controls
import Tavrik.Design

// One row of a window's sidebar: icon, title, optional count. The caller
// decides selection and counts; a click only runs `activated`.
AbstractButton {
    id: item
    property string title
    property string symbol
    property bool isSelected: false
    // A number at the trailing end, or nothing (undefined).
    property var count: undefined
    readonly property bool hasCount: count !== undefined && count !== null

    implicitHeight: 28
    implicitWidth: row.implicitWidth + 16
    hoverEnabled: true
    focusPolicy: Qt.NoFocus

    Accessible.role: Accessible.Button
    Accessible.name: title
    Accessible.selected: isSelected

    background: Rectangle {
        objectName: "sidebarItemFill"
        radius: DS.radiusField
        color: item.isSelected ? DS.accentSoft : (item.hovered ? DS.hover : "transparent")
        Behavior on color {
            ColorAnimation {
                duration: DS.quickDuration
                easing.type: Easing.OutCubic
            }
        }
    }
    contentItem: Item {
        Row {
            id: row
            x: 8
            width: parent.width - 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: DS.spaceM

            Item {
                width: 18
                height: 18
                anchors.verticalCenter: parent.verticalCenter
                DSIcon {
                    anchors.centerIn: parent
                    symbol: item.symbol
                    size: 13
                    color: item.isSelected ? DS.accent : DS.textSecondary
                }
            }
            Text {
                objectName: "sidebarItemTitle"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.max(0, row.width - 26 - (countText.visible ? countText.implicitWidth + 8 : 0))
                text: item.title
                font: DS.font(DS.BodyMedium)
                color: DS.text
                elide: Text.ElideRight
                maximumLineCount: 1
                textFormat: Text.PlainText
            }
        }
        Text {
            id: countText
            objectName: "sidebarItemCount"
            visible: item.hasCount
            anchors.right: parent.right
            anchors.rightMargin: DS.spaceM
            anchors.verticalCenter: parent.verticalCenter
            text: item.hasCount ? Number(item.count).toFixed(0) : ""
            font: DS.font(DS.Caption)
            color: DS.textTertiary
            textFormat: Text.PlainText
        }
    }
}
