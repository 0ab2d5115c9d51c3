import QtQuick
import Tavrik.Design

// A button's label: an optional glyph at small scale, 6 before the title
// (or 8 after it when `symbolTrails`), which is cut to one line.
Item {
    id: label
    property string text
    property string symbol
    property bool symbolTrails: false
    property color color: DS.text
    property font font: DS.font(DS.BodyMedium)
    readonly property real glyphSize: Math.round(font.pixelSize * 0.9)
    readonly property real glyphRoom: symbol.length > 0 ? glyphSize + (text.length > 0 ? (symbolTrails ? 8 : 6) : 0) : 0

    implicitWidth: glyphRoom + title.implicitWidth
    implicitHeight: Math.max(title.implicitHeight, glyphSize)

    DSIcon {
        visible: label.symbol.length > 0
        symbol: label.symbol
        color: label.color
        size: label.glyphSize
        x: label.symbolTrails ? parent.width - width : 0
        anchors.verticalCenter: parent.verticalCenter
    }
    Text {
        id: title
        x: label.symbolTrails ? 0 : label.glyphRoom
        width: parent.width - label.glyphRoom
        anchors.verticalCenter: parent.verticalCenter
        text: label.text
        font: label.font
        color: label.color
        elide: Text.ElideRight
        maximumLineCount: 1
        textFormat: Text.PlainText
    }
}
