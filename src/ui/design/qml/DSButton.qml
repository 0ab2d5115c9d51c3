import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Tavrik.Design

// A text button (a title, or a glyph and a title) in one of the design
// system's variants and sizes. `expands` stretches it across a layout.
T.AbstractButton {
    id: control
    property int variant: DSButtonStyle.Secondary
    property int size: DSButtonStyle.Regular
    property bool expands: false
    property string symbol
    // The glyph after the title, as an arrow that leads on.
    property bool symbolTrails: false
    // Follows the pointer; a picture of the hovered look may set it.
    property bool hover: hovered

    hoverEnabled: true
    padding: 0
    implicitWidth: body.implicitWidth
    implicitHeight: body.implicitHeight
    Layout.fillWidth: expands
    Layout.preferredHeight: implicitHeight
    Accessible.name: text

    background: DSButtonBody {
        id: body
        text: control.text
        symbol: control.symbol
        symbolTrails: control.symbolTrails
        isPressed: control.down
        hover: control.hover
        variant: control.variant
        size: control.size
        expands: control.expands
    }
    contentItem: Item {}
}
