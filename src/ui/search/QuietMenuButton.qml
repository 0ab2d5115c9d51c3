import QtQuick
import QtQuick.Templates as T
import Tavrik.Design

// A quiet menu button whose label is a glyph or an app icon and a text, at
// 12 medium, with the chevron; it opens `menu` below itself.
T.AbstractButton {
    id: control
    property string symbol
    property url picture
    property color textColor: DS.textSecondary
    property string tooltip
    property T.Menu menu

    hoverEnabled: true
    padding: 0
    implicitWidth: 7 + label.implicitWidth + 20
    implicitHeight: 24
    Accessible.role: Accessible.ButtonMenu
    Accessible.name: text
    T.ToolTip.text: tooltip
    T.ToolTip.visible: hovered && tooltip.length > 0
    T.ToolTip.delay: 600
    onClicked: {
        menu.parent = control
        menu.y = control.height + 4
        menu.open()
    }
    // A menu left open does not come back with the panel.
    Connections {
        target: control.Window.window
        function onVisibleChanged() {
            if (control.menu && !control.Window.window.visible)
                control.menu.close()
        }
    }

    background: Rectangle {
        radius: DS.radiusControl
        color: control.hovered ? DS.hover : "transparent"
        DSIcon {
            anchors.right: parent.right
            anchors.rightMargin: 7
            anchors.verticalCenter: parent.verticalCenter
            symbol: "chevron.down"
            size: 10
            color: DS.textTertiary
        }
    }
    contentItem: Item {
        Row {
            id: label
            x: 7
            anchors.verticalCenter: parent.verticalCenter
            spacing: DS.spaceS

            Image {
                visible: control.picture.toString().length > 0
                anchors.verticalCenter: parent.verticalCenter
                width: 16
                height: 16
                source: control.picture
                sourceSize: Qt.size(32, 32)
                smooth: true
            }
            DSIcon {
                visible: control.picture.toString().length === 0 && control.symbol.length > 0
                anchors.verticalCenter: parent.verticalCenter
                symbol: control.symbol
                size: 12
                color: DS.textSecondary
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: control.text
                color: control.textColor
                font: Qt.font({
                    "family": DS.font(DS.Small).family,
                    "pixelSize": 12,
                    "weight": Font.Medium
                })
                maximumLineCount: 1
                textFormat: Text.PlainText
            }
        }
    }
}
