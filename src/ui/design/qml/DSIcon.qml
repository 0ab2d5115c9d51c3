import QtQuick
import Tavrik.Design

// A glyph of the design system by symbol name, tinted with `color`.
Image {
    id: icon
    property string symbol
    property color color: DS.text
    property real size: 13

    width: size
    height: size
    source: symbol.length > 0 ? DS.icon(symbol, color) : ""
    sourceSize: Qt.size(Math.ceil(size * Screen.devicePixelRatio), Math.ceil(size * Screen.devicePixelRatio))
    fillMode: Image.PreserveAspectFit
    smooth: true
    Accessible.ignored: true
}
