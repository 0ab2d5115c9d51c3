import QtQuick
import Tavrik.Design

// Where an answer will appear while it is being written: three still bars of
// fixed widths, whatever the container.
Column {
    spacing: 8
    Accessible.role: Accessible.StaticText
    Accessible.name: "Writing the answer"

    Repeater {
        model: [1.0, 0.86, 0.55]
        Rectangle {
            required property real modelData
            width: 400 * modelData
            height: 10
            radius: 4
            color: DS.sunken
        }
    }
}
