import QtQuick
import QtQuick.Layouts
import Tavrik.Design
import Tavrik.Connect

// The Models page's "Meeting transcription" card: the speech model rows and
// how meetings are transcribed with or without them.
Item {
    id: root

    required property MeetingTranscriptionModel model

    implicitWidth: 560
    implicitHeight: card.implicitHeight

    DSGroup {
        id: card

        anchors.left: parent.left
        anchors.right: parent.right
        label: root.model.title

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
}
