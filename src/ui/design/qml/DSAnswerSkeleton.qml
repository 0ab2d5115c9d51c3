import QtQuick
import Tavrik.Design

// Stands where an answer will be while it is written: still bars shaped like
// lines of text, read out as one element. By default three lines of a text
// column at most `maxWidth` wide, the last one short; a view with its own
// shape gives the bars' widths.
Item {
    id: skeleton
    property string label: "Writing the answer"
    property real maxWidth: 680
    property real barHeight: 12
    readonly property real available: Math.min(maxWidth, width)
    property var barWidths: [available, Math.max(0, available - 48), Math.min(280, available)]

    implicitWidth: maxWidth
    implicitHeight: bars.implicitHeight

    Accessible.role: Accessible.StaticText
    Accessible.name: label

    Column {
        id: bars
        objectName: "answerSkeletonBars"
        width: skeleton.available
        spacing: DS.spaceM
        Repeater {
            model: skeleton.barWidths
            Rectangle {
                required property real modelData
                objectName: "answerSkeletonBar"
                width: modelData
                height: skeleton.barHeight
                radius: DS.radiusSmall
                color: DS.sunken
                Accessible.ignored: true
            }
        }
    }
}
