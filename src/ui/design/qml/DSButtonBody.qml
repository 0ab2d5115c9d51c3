import QtQuick
import Tavrik.Design

// What every text button draws: fill and border by variant and state, the
// size's height, padding, font and corners; fills fade over the quick
// animation. Pressed wins over hover.
Rectangle {
    id: body
    property string text
    property string symbol
    property bool symbolTrails: false
    property bool isPressed: false
    property bool hover: false
    property int variant: DSButtonStyle.Secondary
    property int size: DSButtonStyle.Regular
    property bool expands: false

    readonly property real horizontalPadding: [8, 12, 16][size]
    readonly property color foreground: variant === DSButtonStyle.Primary ? DS.onAccent : variant === DSButtonStyle.Danger ? DS.danger : DS.text
    readonly property color idleFill: [DS.accentStrong, DS.surface, Qt.rgba(DS.hover.r, DS.hover.g, DS.hover.b, 0), DS.surface][variant]
    readonly property color hoverFill: variant === DSButtonStyle.Primary ? Qt.rgba(DS.accentStrong.r, DS.accentStrong.g, DS.accentStrong.b, 0.93) : Qt.rgba(DS.hover.r, DS.hover.g, DS.hover.b, variant === DSButtonStyle.Quiet ? 0.75 : 0.6)
    readonly property color pressedFill: variant === DSButtonStyle.Primary ? Qt.rgba(DS.accentStrong.r, DS.accentStrong.g, DS.accentStrong.b, 0.85) : DS.hover
    readonly property bool bordered: variant === DSButtonStyle.Secondary || variant === DSButtonStyle.Danger

    implicitWidth: label.implicitWidth + 2 * horizontalPadding
    implicitHeight: [22, 28, 34][size]
    radius: size === DSButtonStyle.Small ? 5 : 6
    color: isPressed ? pressedFill : hover ? hoverFill : idleFill
    border.width: 1
    border.color: bordered ? DS.borderStrong : "transparent"
    opacity: enabled ? 1 : 0.4

    Behavior on color {
        ColorAnimation {
            duration: DS.quickDuration
            easing.type: Easing.OutCubic
        }
    }

    DSButtonLabel {
        id: label
        anchors.centerIn: parent
        width: Math.min(implicitWidth, parent.width - 2 * body.horizontalPadding)
        text: body.text
        symbol: body.symbol
        symbolTrails: body.symbolTrails
        color: body.foreground
        font: Qt.font({
            "family": DS.font(DS.BodyMedium).family,
            "pixelSize": body.size === DSButtonStyle.Small ? 12 : 13,
            "weight": Font.Medium
        })
    }
}
