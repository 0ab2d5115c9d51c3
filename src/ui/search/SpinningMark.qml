import QtQuick
import Tavrik.Design

// A small busy indicator: eight dots fading round a circle. It turns only
// while visible.
Item {
    id: mark
    implicitWidth: 16
    implicitHeight: 16

    Item {
        id: wheel
        anchors.fill: parent

        Repeater {
            model: 8

            Rectangle {
                required property int index
                width: 3
                height: 3
                radius: 1.5
                color: DS.textTertiary
                opacity: 0.25 + 0.75 * index / 7
                x: wheel.width / 2 - 1.5 + Math.cos(index * Math.PI / 4) * (wheel.width / 2 - 2)
                y: wheel.height / 2 - 1.5 + Math.sin(index * Math.PI / 4) * (wheel.height / 2 - 2)
            }
        }
        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 900
            loops: Animation.Infinite
            running: mark.visible
        }
    }
}
