import QtQuick
import QtQuick.Controls as C
import Tavrik.Design
import Tavrik.Meetings
import Tavrik.Meetings.Side

// The one meeting button: record (also while audio memory listens), a
// disabled busy label while starting or saving, or Stop with the running
// clock and the lines stored so far.
Item {
    id: control
    required property MeetingsViewModel model
    required property MeetingsViewState viewState
    readonly property int kind: viewState.meetingControl

    implicitWidth: kind === MeetingsViewState.Stop ? stopButton.implicitWidth : kind === MeetingsViewState.Record ? recordButton.implicitWidth : busyButton.implicitWidth
    implicitHeight: recordButton.implicitHeight

    DSButton {
        id: recordButton
        objectName: "recordButton"
        visible: control.kind === MeetingsViewState.Record
        text: "Record meeting"
        symbol: "mic.fill"
        variant: DSButtonStyle.Primary
        onClicked: control.model.recorder.toggleMeetingRecording()
    }
    DSButton {
        id: busyButton
        objectName: "busyButton"
        visible: control.kind === MeetingsViewState.Saving || control.kind === MeetingsViewState.Starting
        enabled: false
        variant: DSButtonStyle.Secondary
        // Room for the spinner before the text.
        text: "    " + (control.kind === MeetingsViewState.Saving ? "Saving the last words\u2026" : "Starting\u2026")
        C.BusyIndicator {
            x: 10
            anchors.verticalCenter: parent.verticalCenter
            width: 14
            height: 14
            running: busyButton.visible
        }
    }
    DSButton {
        id: stopButton
        objectName: "stopButton"
        visible: control.kind === MeetingsViewState.Stop
        variant: DSButtonStyle.Danger
        implicitWidth: stopLabel.implicitWidth + 28
        onClicked: control.viewState.stopMeeting()
        Row {
            id: stopLabel
            anchors.centerIn: parent
            spacing: DS.spaceS
            DSRecordingDot {
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                text: "Stop"
                font: DS.font(DS.BodyMedium)
                color: DS.danger
            }
            ElapsedText {
                since: control.model.recorder.recordingSince
                font: DS.font(DS.BodyMedium)
                color: DS.danger
            }
            Text {
                text: control.viewState.linesStoredText
                font: DS.font(DS.BodyMedium)
                color: DS.danger
            }
        }
    }
}
