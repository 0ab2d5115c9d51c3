import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import QtQuick.Layouts
import Tavrik.Design
import Tavrik.Skills

// The editor of one skill: name, description and the Markdown body. Modal
// over the window; Escape or Cancel closes it without saving.
DSSheet {
    id: sheet
    required property SkillEditorModel editor

    objectName: "skillEditor"
    visible: editor.open
    width: 600
    padding: DS.spaceXXL
    closePolicy: T.Popup.CloseOnEscape
    onClosed: if (editor.open) editor.cancel()
    onOpened: nameField.forceActiveFocus()

    contentItem: ColumnLayout {
        spacing: DS.spaceL

        DSText {
            role: DS.Heading
            text: "Edit skill"
        }
        TavrikField {
            id: nameField
            objectName: "skillName"
            Layout.fillWidth: true
            placeholderText: "Name"
            text: sheet.editor.name
            onTextEdited: sheet.editor.name = text
        }
        TavrikField {
            objectName: "skillDescription"
            Layout.fillWidth: true
            placeholderText: "One-line description (shown to Claude Code / Codex)"
            text: sheet.editor.description
            onTextEdited: sheet.editor.description = text
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 260
            radius: DS.radiusControl
            color: DS.surface
            border.width: 1
            border.color: DS.border

            ScrollView {
                anchors.fill: parent
                anchors.margins: DS.spaceM
                clip: true

                TextArea {
                    objectName: "skillBodyEditor"
                    text: sheet.editor.body
                    font: DS.font(DS.Mono)
                    color: DS.text
                    selectionColor: DS.accentSoft
                    selectedTextColor: DS.text
                    wrapMode: TextEdit.Wrap
                    textFormat: TextEdit.PlainText
                    padding: 0
                    background: null
                    onTextChanged: if (text !== sheet.editor.body) sheet.editor.body = text
                }
            }
        }
        RowLayout {
            spacing: DS.spaceM
            Item {
                Layout.fillWidth: true
            }
            DSButton {
                objectName: "skillCancel"
                text: "Cancel"
                variant: DSButtonStyle.Quiet
                size: DSButtonStyle.Small
                onClicked: sheet.editor.cancel()
            }
            DSButton {
                objectName: "skillSave"
                text: "Save"
                variant: DSButtonStyle.Primary
                size: DSButtonStyle.Small
                enabled: sheet.editor.canSave
                onClicked: sheet.editor.save()
            }
        }
    }
}
