import QtQuick
import QtQuick.Templates as T
import Tavrik.Design

// A square glyph-only button with hover feedback and a switched-on look;
// `label` is its tooltip and what assistive technologies read. No animation.
T.AbstractButton {
    id: control
    property string symbol
    property string label
    property bool isOn: false
    property bool small: false
    property bool hover: hovered

    hoverEnabled: true
    padding: 0
    implicitWidth: small ? 22 : 28
    implicitHeight: implicitWidth
    opacity: enabled ? 1 : 0.4
    Accessible.name: label
    T.ToolTip.text: label
    T.ToolTip.visible: hovered && label.length > 0
    T.ToolTip.delay: 600

    background: Rectangle {
        radius: control.small ? 5 : 6
        color: control.isOn ? DS.accentSoft : control.hover ? DS.hover : "transparent"
    }
    contentItem: Item {
        DSIcon {
            anchors.centerIn: parent
            symbol: control.symbol
            size: control.small ? 12 : 14
            color: control.isOn ? DS.accent : control.hover ? DS.text : DS.textSecondary
        }
    }
}
