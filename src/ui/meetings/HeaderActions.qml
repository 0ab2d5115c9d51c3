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
        visible: actions.model.canImport && actions.model.importStatus !== MeetingsViewModel.Importing
        text: "Import recording\u2026"
        symbol: "square.and.arrow.down"
        variant: DSButtonStyle.Secondary
        C.ToolTip.text: "Transcribe an audio or video file on this computer"
        C.ToolTip.visible: hovered
        C.ToolTip.delay: 600
        onClicked: actions.model.chooseRecording()
    }
    DSButton {
        objectName: "screenButton"
        visible: actions.model.canRecordScreen
        text: actions.viewState.screenRecordingText
        symbol: "record.circle"
        variant: DSButtonStyle.Quiet
        C.ToolTip.text: actions.viewState.screenRecordingHelp
        C.ToolTip.visible: hovered
        C.ToolTip.delay: 600
        onClicked: actions.model.toggleScreenRecording()
    }
    MeetingControl {
        model: actions.model
        viewState: actions.viewState
    }
}
