import QtQuick
import QtQuick.Controls as C
import Tavrik.Design
import Tavrik.Meetings

// Import a recording, record the screen, record or stop a meeting. A
// control whose service this computer lacks is not shown.
Row {
    id: actions
    required property MeetingsViewModel model
    required property MeetingsViewState viewState

    spacing: DS.spaceM

    DSButton {
        objectName: "importButton"
        visible: actions.model.recorder.canImport && actions.model.recorder.importStatus !== MeetingRecorderState.Importing
        text: "Import recording\u2026"
        symbol: "square.and.arrow.down"
        variant: DSButtonStyle.Secondary
        C.ToolTip.text: "Transcribe an audio or video file on this computer"
        C.ToolTip.visible: hovered
        C.ToolTip.delay: 600
        onClicked: actions.model.recorder.chooseRecording()
    }
    DSButton {
        objectName: "screenButton"
        visible: actions.model.recorder.canRecordScreen
        text: actions.viewState.screenRecordingText
        symbol: "record.circle"
        variant: DSButtonStyle.Quiet
        C.ToolTip.text: actions.viewState.screenRecordingHelp
        C.ToolTip.visible: hovered
        C.ToolTip.delay: 600
        onClicked: actions.model.recorder.toggleScreenRecording()
    }
    MeetingControl {
        model: actions.model
        viewState: actions.viewState
    }
}
