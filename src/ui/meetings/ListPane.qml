import QtQuick
import QtQuick.Controls as C
import QtQuick.Layouts
import Tavrik.Design
import Tavrik.Meetings

// The list pane: the live translation row, the audio-memory strip while it
// listens, the import status, the recorder's failure and the meetings by day.
ColumnLayout {
    id: pane
    required property MeetingsViewModel model
    required property MeetingsViewState viewState

    spacing: DS.spaceL

    LiveTranslationRow {
        Layout.fillWidth: true
        recorder: pane.model.recorder
        translation: pane.model.translation
        viewState: pane.viewState
    }
    AudioMemoryStrip {
        Layout.fillWidth: true
        visible: pane.model.recorder.audioMemoryActive
        recorder: pane.model.recorder
    }
    ImportStatus {
        Layout.fillWidth: true
        recorder: pane.model.recorder
    }
    DSNotice {
        objectName: "recorderFailure"
        visible: pane.model.recorder.recorderStatus === MeetingRecorderState.RecorderFailed && pane.model.recorder.recorderMessage.length > 0
        tone: DSNotice.Danger
        title: pane.model.recorder.recorderMessage
    }
    MeetingList {
        Layout.fillWidth: true
        Layout.fillHeight: true
        viewState: pane.viewState
    }
}
