import QtQuick
import QtQuick.Layouts
import Tavrik.Design
import Tavrik.Connect

// The speech model rows and how meetings are transcribed with or without
// them: in the Models page's "Meeting transcription" card and in the meetings
// settings card.
ColumnLayout {
    id: root

    required property MeetingTranscriptionModel model

    Layout.fillWidth: true
    spacing: DS.spaceL

    Repeater {
        model: root.model.rows

        ColumnLayout {
            required property var modelData
            Layout.fillWidth: true

            ModelPackageRow {
                model: parent.modelData
            }
        }
    }
    DSText {
        objectName: "transcriptionNote"
        Layout.fillWidth: true
        role: DS.Small
        text: root.model.note
        color: DS.textSecondary
        lineHeight: font.pixelSize + 1 + 3
        lineHeightMode: Text.FixedHeight
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
    }
}
