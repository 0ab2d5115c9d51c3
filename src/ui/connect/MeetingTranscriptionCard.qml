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

        MeetingTranscriptionRows {
            model: root.model
        }
    }
}
