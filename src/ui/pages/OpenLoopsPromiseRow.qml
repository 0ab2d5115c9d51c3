import QtQuick
import QtQuick.Layouts
import Tavrik.Design

// One promise of the open-loops tab: its box, its wording over the meeting it
// came from, then who promised it and by when. The box shows the stored
// state only: a click asks for the change and the reload shows the outcome.
RowLayout {
    id: row
    // A row of OpenLoopsModel.buckets.
    required property var entry
    signal toggled(bool done)

    objectName: "promiseRow"
    Layout.fillWidth: true
    Layout.leftMargin: DS.spaceL
    Layout.rightMargin: DS.spaceL
    Layout.topMargin: DS.spaceM
    Layout.bottomMargin: DS.spaceM
    spacing: DS.spaceL

    TavrikCheckbox {
        objectName: "promiseDone"
        Layout.alignment: Qt.AlignTop
        Layout.topMargin: DS.spaceXXS
        checked: row.entry.done
        nextCheckState: function () {
            return checkState;
        }
        Accessible.name: row.entry.done ? "Mark as not done" : "Mark as done"
        onClicked: row.toggled(!row.entry.done)
    }
    ColumnLayout {
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignTop
        spacing: DS.spaceXXS

        Text {
            objectName: "promiseText"
            Layout.fillWidth: true
            text: row.entry.text
            font.family: DS.font(DS.Body).family
            font.pixelSize: DS.font(DS.Body).pixelSize
            font.weight: DS.font(DS.Body).weight
            font.strikeout: row.entry.done
            color: row.entry.done ? DS.textTertiary : DS.text
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }
        Text {
            objectName: "promiseSource"
            Layout.fillWidth: true
            text: row.entry.source
            font: DS.font(DS.Small)
            color: DS.textSecondary
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }
    }
    Item {
        Layout.preferredWidth: DS.spaceM
    }
    DSChip {
        objectName: "promiseOwner"
        Layout.alignment: Qt.AlignTop
        visible: row.entry.owner.length > 0
        text: row.entry.owner
        symbol: "person"
    }
    DSBadge {
        objectName: "promiseDue"
        Layout.alignment: Qt.AlignTop
        Layout.topMargin: 3
        visible: row.entry.due.length > 0
        text: row.entry.due
        tone: row.entry.overdue ? DSBadge.Danger : DSBadge.Neutral
    }
}
