// The note window's content: a header with the moment's app, the note field
// (one to four lines, then it scrolls) and the footer with the key hints and
// the two buttons. Return saves and closes, Shift+Return breaks the line;
// Escape is the window's (it closes without saving).
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrik.Design
import Tavrik.Note

Rectangle {
    id: root

    required property NoteViewModel model

    color: DS.background
    implicitWidth: 380
    implicitHeight: column.implicitHeight + 2 * DS.spaceXL

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: DS.spaceXL
        spacing: DS.spaceL

        RowLayout {
            Layout.fillWidth: true
            spacing: DS.spaceS

            DSIcon {
                symbol: "note.text"
                color: DS.accent
                size: 14
            }
            DSText {
                objectName: "headline"
                text: root.model.headline
                role: DS.BodyStrong
                textFormat: Text.PlainText
            }
            Item {
                Layout.fillWidth: true
            }
            DSText {
                objectName: "appName"
                Layout.maximumWidth: 160
                text: root.model.appName
                role: DS.Small
                color: DS.textTertiary
                elide: Text.ElideRight
                maximumLineCount: 1
                textFormat: Text.PlainText
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(field.implicitHeight, 4 * lines.lineSpacing + field.topPadding + field.bottomPadding) + 2
            radius: DS.radiusField
            color: DS.surface
            border.width: 1
            border.color: DS.border

            FontMetrics {
                id: lines
                font: field.font
            }

            ScrollView {
                objectName: "noteScroller"
                anchors.fill: parent
                anchors.margins: 1
                clip: true

                TextArea {
                    id: field
                    objectName: "noteField"
                    text: root.model.text
                    placeholderText: root.model.placeholder
                    font: DS.font(DS.Body)
                    color: DS.text
                    placeholderTextColor: DS.textTertiary
                    selectionColor: DS.accentSoft
                    selectedTextColor: DS.text
                    wrapMode: TextEdit.Wrap
                    textFormat: TextEdit.PlainText
                    padding: DS.spaceM - 1
                    background: null
                    Accessible.name: root.model.placeholder

                    // Typing goes to the model; a note the model loads
                    // puts the cursor after its last word.
                    onTextChanged: {
                        if (text !== root.model.text)
                            root.model.text = text;
                        else
                            cursorPosition = length;
                    }
                    Keys.onReturnPressed: event => root.submitOrBreak(event)
                    Keys.onEnterPressed: event => root.submitOrBreak(event)
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: DS.spaceL

            Row {
                spacing: DS.spaceXS
                DSKeys {
                    anchors.verticalCenter: parent.verticalCenter
                    keys: ["↵"]
                }
                DSText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Save"
                    role: DS.Small
                    color: DS.textTertiary
                }
            }
            Row {
                spacing: DS.spaceXS
                DSKeys {
                    anchors.verticalCenter: parent.verticalCenter
                    keys: ["esc"]
                }
                DSText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Close"
                    role: DS.Small
                    color: DS.textTertiary
                }
            }
            Item {
                Layout.fillWidth: true
            }
            DSButton {
                objectName: "dismissButton"
                text: root.model.dismissTitle
                variant: DSButtonStyle.Quiet
                size: DSButtonStyle.Small
                onClicked: root.model.dismiss()
            }
            DSButton {
                objectName: "saveButton"
                text: "Save"
                variant: DSButtonStyle.Primary
                size: DSButtonStyle.Small
                onClicked: root.model.submit()
            }
        }
    }

    // The line break is the platform field's; Return alone saves.
    function submitOrBreak(event) {
        if (event.modifiers & Qt.ShiftModifier) {
            event.accepted = false;
            return;
        }
        root.model.submit();
    }

    Connections {
        target: root.model
        function onOpened() {
            field.forceActiveFocus();
        }
    }
    Component.onCompleted: field.forceActiveFocus()
}
