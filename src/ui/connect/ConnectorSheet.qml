import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Tavrik.Design
import Tavrik.Connect

// The window-modal sheet that connects one outside app: its name and summary,
// whom the token talks to, one entry per setting (secret ones masked), the
// result of the last check, then Cancel and Check and save. Return in an
// entry starts nothing; Escape closes like Cancel.
DSSheet {
    id: popup

    required property ConnectorSheetModel sheet

    visible: sheet.shown
    width: 520
    padding: DS.spaceXXXL
    closePolicy: T.Popup.CloseOnEscape
    // Escape closes the popup first; the sheet is then told, as by Cancel.
    onClosed: sheet.close()

    contentItem: ColumnLayout {
        objectName: "connectorSheet"
        spacing: DS.spaceXL

        ColumnLayout {
            Layout.fillWidth: true
            spacing: DS.spaceXS

            Text {
                objectName: "sheetTitle"
                Layout.fillWidth: true
                text: popup.sheet.title
                font: DS.font(DS.Heading)
                color: DS.text
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
            }
            Text {
                Layout.fillWidth: true
                text: popup.sheet.summary
                font: DS.font(DS.Body)
                lineHeight: font.pixelSize + 2 + 3
                lineHeightMode: Text.FixedHeight
                color: DS.textSecondary
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
            }
        }

        DSNotice {
            objectName: "hostsNotice"
            tone: DSNotice.Warning
            title: popup.sheet.noticeTitle
            message: popup.sheet.noticeMessage
        }

        Repeater {
            model: popup.sheet.fields

            ColumnLayout {
                id: field
                required property string key
                required property string label
                required property string placeholder
                required property bool secret
                required property string help
                required property string value

                objectName: "connectorField"
                Layout.fillWidth: true
                spacing: DS.spaceXS

                Text {
                    Layout.fillWidth: true
                    text: field.label
                    font: Qt.font({
                        "family": DS.font(DS.Small).family,
                        "pixelSize": DS.font(DS.Small).pixelSize,
                        "weight": Font.Medium
                    })
                    color: DS.text
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                }
                TavrikField {
                    objectName: "fieldEntry"
                    Layout.fillWidth: true
                    placeholderText: field.placeholder
                    echoMode: field.secret ? TextInput.Password : TextInput.Normal
                    readOnly: popup.sheet.loading
                    text: field.value
                    onTextEdited: popup.sheet.setValue(field.key, text)
                }
                Text {
                    Layout.fillWidth: true
                    text: field.help
                    font: DS.font(DS.Caption)
                    lineHeight: font.pixelSize + 1 + 3
                    lineHeightMode: Text.FixedHeight
                    color: DS.textTertiary
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                }
            }
        }

        DSNotice {
            objectName: "resultNotice"
            visible: popup.sheet.hasMessage
            tone: popup.sheet.failed ? DSNotice.Danger : DSNotice.Success
            title: popup.sheet.resultTitle
            message: popup.sheet.message
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: DS.spaceM

            Item {
                Layout.fillWidth: true
            }
            DSButton {
                objectName: "cancelButton"
                text: "Cancel"
                variant: DSButtonStyle.Secondary
                onClicked: popup.sheet.close()
            }
            DSButton {
                objectName: "checkButton"
                text: popup.sheet.checkLabel
                variant: DSButtonStyle.Primary
                enabled: popup.sheet.canCheck
                onClicked: popup.sheet.checkAndSave()
            }
        }
    }
}
