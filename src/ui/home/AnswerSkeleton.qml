import QtQuick
import Tavrik.Design

// Stands where the answer will be while the memory is searched: three bars
// shaped like lines of text, read out as one element.
Item {
    id: skeleton
    implicitHeight: 12 * 3 + 8 * 2
    implicitWidth: 680

    Accessible.role: Accessible.StaticText
    Accessible.name: "Looking through your memory"

    Column {
        objectName: "answerSkeletonBars"
        width: Math.min(680, skeleton.width)
        spacing: 8
        Repeater {
            model: 3
            Rectangle {
                required property int index
                objectName: "answerSkeletonBar"
                height: 12
                radius: 4
                color: DS.sunken
                width: index === 0 ? parent.width : index === 1 ? Math.max(0, parent.width - 48) : Math.min(280, parent.width)
                Accessible.ignored: true
            }
        }
    }
}
