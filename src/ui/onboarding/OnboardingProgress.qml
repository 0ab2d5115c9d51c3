import QtQuick
import Tavrik.Design

// Six capsules, filled up to the step on screen; read as one element.
Row {
    id: bar
    property int step: 0
    property int count: 6
    property string label

    spacing: 4
    Accessible.role: Accessible.ProgressBar
    Accessible.name: bar.label

    Repeater {
        model: bar.count
        delegate: Rectangle {
            required property int index
            objectName: "progressCapsule"
            width: (bar.width - bar.spacing * (bar.count - 1)) / bar.count
            height: 3
            radius: 1.5
            color: index < bar.step ? DS.accent : DS.border
            Accessible.ignored: true
            Behavior on color {
                enabled: PipAnimations.active
                ColorAnimation {
                    duration: 180
                    easing.type: Easing.OutCubic
                }
            }
        }
    }
}
