import QtQuick
import QtQuick.Layouts
import Tavrik.Design
import Tavrik.Meetings

// An import's progress, or its failure until the importer's status changes.
ColumnLayout {
    id: status
    required property MeetingsViewModel model

    spacing: DS.spaceXS
    visible: model.importStatus !== MeetingsViewModel.ImportIdle

    Text {
        Layout.fillWidth: true
        visible: status.model.importStatus === MeetingsViewModel.Importing
        text: "Transcribing " + status.model.importName + "\u2026"
        font: DS.font(DS.Small)
        color: DS.textSecondary
        elide: Text.ElideRight
        maximumLineCount: 1
        textFormat: Text.PlainText
    }
    Rectangle {
        objectName: "importProgress"
        Layout.fillWidth: true
        visible: status.model.importStatus === MeetingsViewModel.Importing
        implicitHeight: 4
        radius: DS.radiusTiny
        color: DS.sunken
        Rectangle {
            width: parent.width * Math.max(0, Math.min(1, status.model.importProgress))
            height: parent.height
            radius: DS.radiusTiny
            color: DS.accent
        }
    }
    DSNotice {
        visible: status.model.importStatus === MeetingsViewModel.ImportFailed
        tone: DSNotice.Danger
        title: status.model.importMessage
    }
}
