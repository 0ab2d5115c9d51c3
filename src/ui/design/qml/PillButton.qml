import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Tavrik.Design

// A button in the pill style: its variants and sizes drawn as the matching
// DSButton (ghost as quiet).
T.AbstractButton {
    id: control
    property int variant: PillButtonStyle.Primary
    property int size: PillButtonStyle.Regular
    property bool expands: false
    property string symbol
    property bool hover: hovered

    hoverEnabled: true
    padding: 0
    implicitWidth: body.implicitWidth
    implicitHeight: body.implicitHeight
    Layout.fillWidth: expands
    Accessible.name: text

    background: DSButtonBody {
        id: body
        text: control.text
        symbol: control.symbol
        isPressed: control.down
        hover: control.hover
        variant: [DSButtonStyle.Primary, DSButtonStyle.Secondary, DSButtonStyle.Quiet][control.variant]
        size: control.size === PillButtonStyle.Small ? DSButtonStyle.Small : DSButtonStyle.Regular
        expands: control.expands
    }
    contentItem: Item {}
}
