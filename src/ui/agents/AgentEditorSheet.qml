import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import QtQuick.Layouts
import Tavrik.Design
import Tavrik.Agents

// The editor of one agent, as a form of five rows or as its agent file.
// Modal over the window; Escape or Cancel closes it without saving.
DSSheet {
    id: sheet
    required property AgentEditorModel editor

    objectName: "agentEditor"
    visible: editor.open
    width: 600
    padding: DS.spaceXXL
    closePolicy: T.Popup.CloseOnEscape
    onClosed: if (editor.open) editor.cancel()

    InstalledAppPicker {
        id: appPicker

        source: sheet.editor
        title: "Choose the app that starts this agent"
        confirmText: "Choose"
        multiple: false
        onChosen: ids => sheet.editor.chooseApp(ids.length > 0 ? ids[0] : "")
    }

    contentItem: ColumnLayout {
        spacing: DS.spaceL

        RowLayout {
            Layout.fillWidth: true

            DSText {
                role: DS.Heading
                text: sheet.editor.title
            }
            Item {
                Layout.fillWidth: true
            }
            SegmentPicker {
                objectName: "modePicker"
                items: [{
                        "value": false,
                        "title": "Form"
                    }, {
                        "value": true,
                        "title": "Markdown"
                    }]
                selection: sheet.editor.markdownMode
                onSelect: value => sheet.editor.setMarkdownMode(value)
            }
        }

        DSEditorBox {
            objectName: "markdownBox"
            editorObjectName: "markdownEditor"
            visible: sheet.editor.markdownMode
            boxHeight: 320
            font: DS.font(DS.Mono)
            text: sheet.editor.markdown
            onTextChanged: if (text !== sheet.editor.markdown) sheet.editor.markdown = text
        }

        ColumnLayout {
            objectName: "form"
            visible: !sheet.editor.markdownMode
            Layout.fillWidth: true
            spacing: DS.spaceL

            AgentEditorRow {
                label: "Name"

                TavrikField {
                    objectName: "nameField"
                    Layout.fillWidth: true
                    placeholderText: "Meeting notes"
                    text: sheet.editor.name
                    onTextEdited: sheet.editor.name = text
                }
            }
            AgentEditorRow {
                label: "Starts"

                RowLayout {
                    spacing: DS.spaceM

                    TavrikPicker {
                        objectName: "triggerPicker"
                        options: sheet.editor.triggerOptions
                        Binding on selection {
                            value: sheet.editor.trigger
                        }
                        onSelectionChanged: if (selection !== sheet.editor.trigger) sheet.editor.trigger = selection
                    }
                    TavrikPicker {
                        objectName: "schedulePicker"
                        visible: sheet.editor.showsSchedule
                        options: sheet.editor.scheduleOptions
                        Binding on selection {
                            value: sheet.editor.schedule
                        }
                        onSelectionChanged: if (selection !== sheet.editor.schedule) sheet.editor.schedule = selection
                    }
                    TavrikPicker {
                        objectName: "hourPicker"
                        visible: sheet.editor.showsHour
                        options: sheet.editor.hourOptions
                        Binding on selection {
                            value: sheet.editor.hour
                        }
                        onSelectionChanged: if (selection !== sheet.editor.hour) sheet.editor.hour = selection
                    }
                    TavrikPicker {
                        objectName: "weekdayPicker"
                        visible: sheet.editor.showsWeekday
                        options: sheet.editor.weekdayOptions
                        Binding on selection {
                            value: sheet.editor.weekday
                        }
                        onSelectionChanged: if (selection !== sheet.editor.weekday) sheet.editor.weekday = selection
                    }
                    TavrikField {
                        objectName: "wordField"
                        visible: sheet.editor.showsWord
                        Layout.preferredWidth: 200
                        placeholderText: "Word or name"
                        text: sheet.editor.triggerValue
                        onTextEdited: sheet.editor.triggerValue = text
                    }
                    DSButton {
                        objectName: "appButton"
                        visible: sheet.editor.showsAppButton
                        text: sheet.editor.appButtonTitle
                        variant: DSButtonStyle.Secondary
                        size: DSButtonStyle.Small
                        onClicked: appPicker.open()
                    }
                }
            }
            AgentEditorRow {
                label: "Reads"

                TavrikPicker {
                    objectName: "lookbackPicker"
                    options: sheet.editor.lookbackOptions
                    Binding on selection {
                        value: sheet.editor.lookbackHours
                    }
                    onSelectionChanged: if (selection !== sheet.editor.lookbackHours) sheet.editor.lookbackHours = selection
                }
            }
            AgentEditorRow {
                label: "Task"

                DSEditorBox {
                    objectName: "promptBox"
                    editorObjectName: "promptEditor"
                    boxHeight: 110
                    text: sheet.editor.prompt
                    onTextChanged: if (text !== sheet.editor.prompt) sheet.editor.prompt = text
                }
            }
            AgentEditorRow {
                label: "Output"

                TavrikCheckbox {
                    objectName: "saveToNotes"
                    Layout.topMargin: DS.spaceS
                    text: "Save to my notes folder"
                    checked: sheet.editor.saveToNotes
                    onToggled: sheet.editor.saveToNotes = checked
                }
                TavrikCheckbox {
                    objectName: "notify"
                    text: "Notify me"
                    checked: sheet.editor.notify
                    onToggled: sheet.editor.notify = checked
                }
                RowLayout {
                    DSText {
                        text: "Send to"
                    }
                    TavrikPicker {
                        objectName: "sendToPicker"
                        options: sheet.editor.destinationOptions
                        // New options reset a combo box to its first row
                        // after its index binding ran: take the value again.
                        onModelChanged: currentIndex = Qt.binding(() => count > 0 ? indexOfValue(selection) : -1)
                        Binding on selection {
                            value: sheet.editor.sendTo
                        }
                        onSelectionChanged: if (selection !== sheet.editor.sendTo) sheet.editor.sendTo = selection
                    }
                }
                Text {
                    objectName: "pluginNote"
                    visible: text.length > 0
                    Layout.fillWidth: true
                    text: sheet.editor.pluginNote
                    font: DS.font(DS.Caption)
                    color: DS.textTertiary
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                }
                DSNotice {
                    objectName: "outsideAppNotice"
                    visible: message.length > 0
                    tone: DSNotice.Warning
                    title: sheet.editor.outsideAppNoticeTitle
                    message: sheet.editor.outsideAppNotice
                }
            }
        }

        Text {
            objectName: "errorText"
            visible: text.length > 0
            Layout.fillWidth: true
            text: sheet.editor.error
            font: DS.font(DS.Small)
            color: DS.danger
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: DS.spaceM
            Item {
                Layout.fillWidth: true
            }
            DSButton {
                objectName: "cancel"
                text: "Cancel"
                variant: DSButtonStyle.Quiet
                size: DSButtonStyle.Small
                onClicked: sheet.editor.cancel()
            }
            DSButton {
                objectName: "save"
                text: "Save"
                variant: DSButtonStyle.Primary
                size: DSButtonStyle.Small
                onClicked: sheet.editor.save()
            }
        }
    }
}
