// A quiet menu button of the side panel: a glyph, a one-line text at 12 in
// the secondary colour, an optional spinner and the chevron; it opens `menu`
// below itself and shows `tooltip` under the pointer.
import QtQuick
import QtQuick.Templates as T
import Tavrik.Design

T.AbstractButton {
    id: control
    property string symbol
    property bool busy: false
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
        menu.parent = control;
        menu.y = control.height + 4;
        menu.open();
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
            spacing: DS.spaceXS

            DSIcon {
                visible: control.symbol.length > 0
                anchors.verticalCenter: parent.verticalCenter
                symbol: control.symbol
                size: 12
                color: DS.textSecondary
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: control.text
                font: DS.font(DS.Small)
                color: DS.textSecondary
                maximumLineCount: 1
                textFormat: Text.PlainText
            }
            DSSpinner {
                visible: control.busy
                anchors.verticalCenter: parent.verticalCenter
                size: 10
            }
        }
    }
}
