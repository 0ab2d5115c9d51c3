import QtQuick
import QtQuick.Layouts
import Tavrik.Design
import Tavrik.Meetings

// An import's progress, or its failure until the importer's status changes.
ColumnLayout {
    id: status
    required property MeetingRecorderState recorder

    spacing: DS.spaceXS
    visible: recorder.importStatus !== MeetingRecorderState.ImportIdle

    Text {
        Layout.fillWidth: true
        visible: status.recorder.importStatus === MeetingRecorderState.Importing
        text: "Transcribing " + status.recorder.importName + "\u2026"
        font: DS.font(DS.Small)
        color: DS.textSecondary
        elide: Text.ElideRight
        maximumLineCount: 1
        textFormat: Text.PlainText
    }
    Rectangle {
        objectName: "importProgress"
        Layout.fillWidth: true
        visible: status.recorder.importStatus === MeetingRecorderState.Importing
        implicitHeight: 4
        radius: DS.radiusTiny
        color: DS.sunken
        Rectangle {
            width: parent.width * Math.max(0, Math.min(1, status.recorder.importProgress))
            height: parent.height
            radius: DS.radiusTiny
            color: DS.accent
        }
    }
    DSNotice {
        visible: status.recorder.importStatus === MeetingRecorderState.ImportFailed
        tone: DSNotice.Danger
        title: status.recorder.importMessage
    }
}
