import QtQuick
import QtQuick.Templates as T
import Tavrik.Design

// A design-system button whose label is a word followed by key caps.
T.AbstractButton {
    id: control
    property int variant: DSButtonStyle.Secondary
    property int size: DSButtonStyle.Regular
    property var keys: []
    property string tooltip

    hoverEnabled: true
    padding: 0
    implicitWidth: label.implicitWidth + 2 * body.horizontalPadding
    implicitHeight: body.implicitHeight
    Accessible.name: text
    T.ToolTip.text: tooltip
    T.ToolTip.visible: hovered && tooltip.length > 0
    T.ToolTip.delay: 600

    background: DSButtonBody {
        id: body
        isPressed: control.down
        hover: control.hovered
        variant: control.variant
        size: control.size
        enabled: control.enabled
    }
    contentItem: Item {
        Row {
            id: label
            anchors.centerIn: parent
            spacing: DS.spaceS
            opacity: control.enabled ? 1 : 0.4

            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: control.text
                color: DS.text
                font: Qt.font({
                    "family": DS.font(DS.BodyMedium).family,
                    "pixelSize": control.size === DSButtonStyle.Small ? 12 : 13,
                    "weight": Font.Medium
                })
                textFormat: Text.PlainText
            }
            DSKeys {
                anchors.verticalCenter: parent.verticalCenter
                keys: control.keys
                scale: control.size === DSButtonStyle.Small ? 0.9 : 1
            }
        }
    }
}
