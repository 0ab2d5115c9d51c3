import QtQuick
import QtQuick.Templates as T
import Tavrik.Design

// A button that opens `menu` below itself, drawn in one of the menu looks.
T.AbstractButton {
    id: control
    property int variant: TavrikMenuStyle.Bordered
    property bool chevron: true
    property bool hover: hovered
    property T.Menu menu
    property string symbol

    hoverEnabled: true
    padding: 0
    implicitWidth: body.implicitWidth
    implicitHeight: body.implicitHeight
    Accessible.role: Accessible.ButtonMenu
    Accessible.name: text
    onClicked: {
        menu.parent = control
        menu.y = control.height + 4
        menu.open()
    }

    background: TavrikMenuBody {
        id: body
        text: control.text
        variant: control.variant
        chevron: control.chevron
        symbol: control.symbol
        hover: control.hover
    }
    contentItem: Item {}
}
