// A small busy indicator: eight dots fading round a circle, turning only
// while visible.
import QtQuick
import Tavrik.Design

Item {
    id: mark
    property real size: 16
    implicitWidth: size
    implicitHeight: size

    Item {
        id: wheel
        anchors.fill: parent

        Repeater {
            model: 8

            Rectangle {
                required property int index
                width: Math.max(2, mark.size / 5)
                height: width
                radius: width / 2
                color: DS.textTertiary
                opacity: 0.25 + 0.75 * index / 7
                x: wheel.width / 2 - width / 2 + Math.cos(index * Math.PI / 4) * (wheel.width / 2 - width / 2)
                y: wheel.height / 2 - height / 2 + Math.sin(index * Math.PI / 4) * (wheel.height / 2 - height / 2)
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
