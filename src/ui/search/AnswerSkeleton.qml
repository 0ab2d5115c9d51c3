import QtQuick
import Tavrik.Design

// Where the answer will be while it is written: three still bars.
Column {
    id: skeleton
    width: parent ? parent.width : 680
    spacing: 8
    Accessible.role: Accessible.StaticText
    Accessible.name: "Tavrik is writing the answer"

    Repeater {
        model: [1.0, 0.92, 0.6]

        Rectangle {
            required property real modelData
            width: Math.min(skeleton.width, modelData * 680)
            height: 12
            radius: 4
            color: DS.sunken
        }
    }
}
