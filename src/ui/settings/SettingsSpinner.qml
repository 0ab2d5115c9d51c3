import QtQuick
import Tavrik.Design

// A small indeterminate progress indicator for work under way in a card.
Item {
    implicitWidth: 14
    implicitHeight: 14

    DSIcon {
        anchors.centerIn: parent
        symbol: "arrow.clockwise"
        size: 12
        color: DS.textSecondary

        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 900
            loops: Animation.Infinite
            running: parent.visible
        }
    }
}
