import QtQuick
import QtQuick.Templates as T
import QtQuick.Layouts
import Tavrik.Design
import Tavrik.Meetings

// Names a voice of the computer's audio for this meeting and teaches it to
// the known voices. Return does not save; closing in any way cancels.
DSSheet {
    id: sheet
    required property SpeakerRenameState rename

    objectName: "renameSheet"
    visible: rename.renaming.length > 0
    width: 380
    padding: DS.spaceXXXL
    closePolicy: T.Popup.CloseOnEscape
    onClosed: if (rename.renaming.length > 0) rename.cancelRename()
    onOpened: field.forceActiveFocus()

    contentItem: ColumnLayout {
        spacing: DS.spaceL
        Text {
            Layout.fillWidth: true
            text: sheet.rename.renameTitle
            font: DS.font(DS.Heading)
            color: DS.text
            textFormat: Text.PlainText
        }
        Text {
            Layout.fillWidth: true
            text: "Tavrik told this voice apart from the others. Name it and Tavrik will recognize it in later meetings too."
            font: DS.font(DS.Small)
            color: DS.textSecondary
            wrapMode: Text.Wrap
        }
        TavrikField {
            id: field
            objectName: "renameField"
            Layout.fillWidth: true
            placeholderText: "Name"
            text: sheet.rename.renameDraft
            onTextEdited: sheet.rename.renameDraft = text
        }
        RowLayout {
            Layout.topMargin: DS.spaceXS
            spacing: DS.spaceM
            Item {
                Layout.fillWidth: true
            }
            DSButton {
                text: "Cancel"
                variant: DSButtonStyle.Secondary
                size: DSButtonStyle.Small
                onClicked: sheet.rename.cancelRename()
            }
            DSButton {
                objectName: "renameSave"
                text: "Save"
                variant: DSButtonStyle.Primary
                size: DSButtonStyle.Small
                onClicked: sheet.rename.saveSpeakerName()
            }
        }
    }
}
