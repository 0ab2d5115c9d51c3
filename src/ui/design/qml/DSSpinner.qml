import QtQuick
import Tavrik.Design

// A small busy indicator that turns only while visible in a shown window:
// eight dots fading round a circle or, with a symbol, that glyph going round.
// A hidden window still counts its items as visible, and an animation left
// running there ticks on the main thread for nothing.
Item {
    id: spinner
    property real size: 16
    // Dots: their diameter and the radius of the circle their centres sit on.
    property real dotSize: Math.max(2, size / 5)
    property real orbit: size / 2 - dotSize / 2
    property string symbol
    property real symbolSize: size
    property color color: DS.textTertiary

    implicitWidth: size
    implicitHeight: size

    Item {
        id: wheel
        anchors.fill: parent

        Repeater {
            model: spinner.symbol.length > 0 ? 0 : 8

            Rectangle {
                required property int index
                width: spinner.dotSize
                height: width
                radius: width / 2
                color: spinner.color
                opacity: 0.25 + 0.75 * index / 7
                x: wheel.width / 2 - width / 2 + Math.cos(index * Math.PI / 4) * spinner.orbit
                y: wheel.height / 2 - height / 2 + Math.sin(index * Math.PI / 4) * spinner.orbit
            }
        }
        DSIcon {
            visible: spinner.symbol.length > 0
            anchors.centerIn: parent
            symbol: spinner.symbol
            size: spinner.symbolSize
            color: spinner.color
        }
        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 900
            loops: Animation.Infinite
            running: spinner.visible && spinner.Window.visibility !== Window.Hidden
        }
    }
}
