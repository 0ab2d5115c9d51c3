import QtQuick
import Tavrik.Design

// The key caps of a shortcut, read as one item; build `keys` from a label
// with DS.keyCaps("⌘⇧K").
Row {
    id: keysRow
    property var keys: []

    spacing: 3
    Accessible.role: Accessible.StaticText
    Accessible.name: keys.join(" ")

    Repeater {
        model: keysRow.keys

        Rectangle {
            required property string modelData
            implicitWidth: Math.max(20, cap.implicitWidth + (DS.graphemeCount(modelData) > 1 ? 12 : 0))
            implicitHeight: 20
            radius: DS.radiusSmall
            color: DS.surface
            border.width: 1
            border.color: DS.border
            Accessible.ignored: true

            Text {
                id: cap
                anchors.centerIn: parent
                text: parent.modelData
                font: DS.font(DS.MonoCaption)
                color: DS.textSecondary
                textFormat: Text.PlainText
            }
        }
    }
}
