import QtQuick
import Tavrik.Design

// What a menu's button draws: its one-line text, the optional chevron and,
// by variant, the fill and border; the fill turns to DS.hover under the
// pointer, without animation.
Rectangle {
    id: body
    property string text
    property int variant: TavrikMenuStyle.Bordered
    property bool chevron: true
    property bool hover: false
    // An optional glyph before the text.
    property string symbol

    readonly property bool bordered: variant === TavrikMenuStyle.Bordered
    readonly property real leadingPadding: bordered ? 10 : 7
    readonly property real trailingPadding: chevron ? (bordered ? 24 : 20) : 7

    readonly property real symbolWidth: symbol.length > 0 ? 18 : 0

    implicitWidth: leadingPadding + symbolWidth + label.implicitWidth + trailingPadding
    implicitHeight: bordered ? 28 : 24
    radius: DS.radiusControl
    color: hover ? DS.hover : bordered ? DS.surface : "transparent"
    border.width: bordered ? 1 : 0
    border.color: DS.borderStrong

    Text {
        id: label
        x: body.leadingPadding + body.symbolWidth
        width: parent.width - body.leadingPadding - body.symbolWidth - body.trailingPadding
        anchors.verticalCenter: parent.verticalCenter
        text: body.text
        font: DS.font(DS.BodyMedium)
        color: DS.text
        elide: Text.ElideRight
        maximumLineCount: 1
        textFormat: Text.PlainText
    }
    DSIcon {
        visible: body.chevron
        anchors.right: parent.right
        anchors.rightMargin: body.bordered ? 10 : 7
        anchors.verticalCenter: parent.verticalCenter
        symbol: "chevron.down"
        size: 10
        color: DS.textTertiary
    }
    // After the label, which stays the first child.
    DSIcon {
        visible: body.symbol.length > 0
        x: body.leadingPadding
        anchors.verticalCenter: parent.verticalCenter
        symbol: body.symbol
        size: 12
        color: DS.textSecondary
    }
}
