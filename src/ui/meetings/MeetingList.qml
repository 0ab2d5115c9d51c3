import QtQuick
import Tavrik.Design
import Tavrik.Meetings

// The meetings by local day, newest first: a caption where a day group
// starts, then one selectable row per meeting.
ListView {
    id: list
    required property MeetingsViewState viewState

    objectName: "meetingList"
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    model: viewState.meetingList
    footer: Item {
        width: list.width
        height: 24 + (list.count === 0 ? empty.implicitHeight + 12 : 0)
        Text {
            id: empty
            visible: list.count === 0
            x: 12
            y: 12
            width: parent.width - 24
            text: list.viewState.emptyListText
            font: DS.font(DS.Small)
            color: DS.textTertiary
            wrapMode: Text.Wrap
        }
    }

    delegate: Column {
        id: entry
        required property int index
        required property string title
        required property string subtitle
        required property string dayLabel
        required property bool startsDay
        required property bool selected
        required property bool recording

        width: ListView.view.width

        Item {
            visible: entry.startsDay
            width: parent.width
            height: caption.implicitHeight + 16
            DSGroupLabel {
                id: caption
                x: 12
                y: 12
                width: parent.width - 24
                text: entry.dayLabel
            }
        }
        DSListRow {
            objectName: "meetingRow"
            width: parent.width
            title: entry.title
            subtitle: entry.subtitle
            isSelected: entry.selected
            trailing: DSRecordingDot {
                visible: entry.recording
            }
            TapHandler {
                onTapped: list.viewState.selectRow(entry.index)
            }
        }
    }
}
