import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Tavrik.Design
import Tavrik.Skills

// The window-modal editor of one custom tool: name, description, prompt and
// look-back, then Cancel and Save. Shown while the editor part is; Escape
// cancels like Cancel does.
DSSheet {
    id: sheet

    required property CustomToolEditorModel editor

    objectName: "toolEditorSheet"
    visible: editor.shown
    width: 580
    padding: DS.spaceXXXL
    closePolicy: T.Popup.CloseOnEscape
    // Escape closes the popup first; the part is then told, as by Cancel.
    onClosed: editor.cancel()
    onOpened: nameField.forceActiveFocus()

    contentItem: ColumnLayout {
        spacing: DS.spaceL

        Text {
            objectName: "editorTitle"
            text: sheet.editor.title
            font: DS.font(DS.Heading)
            color: DS.text
            textFormat: Text.PlainText
        }
        TavrikField {
            id: nameField
            objectName: "nameField"
            Layout.fillWidth: true
            placeholderText: "Name (becomes custom_\u2026 for the AI)"
            text: sheet.editor.name
            onTextEdited: sheet.editor.name = text
        }
        TavrikField {
            objectName: "descriptionField"
            Layout.fillWidth: true
            placeholderText: "Description the AI reads to decide when to use it"
            text: sheet.editor.description
            onTextEdited: sheet.editor.description = text
        }
        Text {
            Layout.fillWidth: true
            text: "Prompt for Tavrik's model. Use {{input}} where the AI's input goes."
            font: Qt.font({
                "family": DS.font(DS.Small).family,
                "pixelSize": DS.font(DS.Small).pixelSize,
                "weight": Font.Medium
            })
            color: DS.textSecondary
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 120
            radius: DS.radiusControl
            color: DS.surface
            border.width: 1
            border.color: DS.borderStrong
            clip: true

            Flickable {
                id: promptScroll
                anchors.fill: parent
                anchors.margins: DS.spaceM
                contentWidth: width
                contentHeight: promptEdit.implicitHeight
                boundsBehavior: Flickable.StopAtBounds

                TextEdit {
                    id: promptEdit
                    objectName: "promptField"
                    width: promptScroll.width
                    text: sheet.editor.prompt
                    onTextChanged: if (text !== sheet.editor.prompt) sheet.editor.prompt = text
                    font: DS.font(DS.Body)
                    color: DS.text
                    selectionColor: DS.accentSoft
                    selectedTextColor: DS.text
                    wrapMode: TextEdit.Wrap
                    textFormat: TextEdit.PlainText
                    selectByMouse: true
                    onCursorRectangleChanged: {
                        if (cursorRectangle.y < promptScroll.contentY)
                            promptScroll.contentY = cursorRectangle.y
                        else if (cursorRectangle.y + cursorRectangle.height > promptScroll.contentY + promptScroll.height)
                            promptScroll.contentY = cursorRectangle.y + cursorRectangle.height - promptScroll.height
                    }
                }
            }
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: DS.spaceL

            Text {
                text: "Looks back"
                font: DS.font(DS.Small)
                color: DS.textSecondary
                textFormat: Text.PlainText
            }
            SegmentPicker {
                objectName: "lookbackPicker"
                items: sheet.editor.lookbackOptions
                selection: sheet.editor.lookbackHours
                onSelect: value => sheet.editor.lookbackHours = value
            }
            Item {
                Layout.fillWidth: true
            }
            DSButton {
                objectName: "cancelButton"
                text: "Cancel"
                variant: DSButtonStyle.Secondary
                onClicked: sheet.editor.cancel()
            }
            DSButton {
                objectName: "saveButton"
                text: "Save"
                variant: DSButtonStyle.Primary
                enabled: sheet.editor.canSave
                onClicked: sheet.editor.save()
            }
        }
    }
}
