import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Tavrik.Design
import Tavrik.Settings

// The "Backup" card: one passphrase-protected file of the whole memory,
// written or restored; the passphrase is asked in a sheet over the window.
Item {
    id: root

    required property BackupCardModel model

    implicitWidth: 560
    implicitHeight: card.implicitHeight

    SettingsCard {
        id: card

        anchors.left: parent.left
        anchors.right: parent.right
        title: "Backup"

        SettingsNote {
            text: "One encrypted file with your memories, pictures, meeting audio and keys, protected by a passphrase you choose. Restore it on this or another computer; the current memories are moved aside, never deleted."
        }
        DSDivider {}
        RowLayout {
            Layout.fillWidth: true
            spacing: DS.spaceM

            DSButton {
                objectName: "backupButton"
                text: "Back up\u2026"
                variant: DSButtonStyle.Secondary
                size: DSButtonStyle.Small
                enabled: !root.model.busy
                onClicked: root.model.chooseBackupFile()
            }
            DSButton {
                objectName: "restoreButton"
                text: "Restore\u2026"
                variant: DSButtonStyle.Quiet
                size: DSButtonStyle.Small
                enabled: !root.model.busy
                onClicked: root.model.chooseRestoreFile()
            }
            DSSpinner {
                objectName: "busyIndicator"
                size: 14
                symbol: "arrow.clockwise"
                symbolSize: 12
                color: DS.textSecondary
                visible: root.model.busy
            }
            Item {
                Layout.fillWidth: true
            }
        }
        DSNotice {
            objectName: "backupNotice"
            visible: root.model.message.length > 0
            tone: root.model.failed ? DSNotice.Danger : DSNotice.Success
            title: root.model.message
        }
    }

    DSSheet {
        id: sheet
        objectName: "passphraseSheet"
        readonly property bool backup: root.model.mode === BackupCardModel.Backup

        visible: root.model.mode !== BackupCardModel.None
        width: 440
        padding: DS.spaceXXXL
        closePolicy: T.Popup.CloseOnEscape
        onClosed: root.model.cancelSheet()
        onOpened: passphraseField.forceActiveFocus()

        contentItem: ColumnLayout {
            spacing: DS.spaceL
            Keys.onReturnPressed: if (root.model.canConfirm) root.model.confirm()
            Keys.onEnterPressed: if (root.model.canConfirm) root.model.confirm()

            Text {
                objectName: "sheetTitle"
                text: sheet.backup ? "Choose a passphrase" : "Passphrase of the backup"
                font: DS.font(DS.Heading)
                color: DS.text
                textFormat: Text.PlainText
            }
            Text {
                Layout.fillWidth: true
                text: sheet.backup ? "Without it the backup cannot be opened by anyone, including Tavrik. There is no recovery." : "Tavrik checks the file, moves the current memories aside and relaunches with the restored ones."
                font: DS.font(DS.Body)
                lineHeight: font.pixelSize + 2 + 3
                lineHeightMode: Text.FixedHeight
                color: DS.textSecondary
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
            }
            // Labels, not placeholders: once typed, two masked fields look alike.
            Text {
                objectName: "passphraseLabel"
                text: "Passphrase"
                font: DS.font(DS.BodyMedium)
                color: DS.text
                textFormat: Text.PlainText
            }
            TavrikField {
                id: passphraseField
                objectName: "passphraseField"
                Layout.fillWidth: true
                Layout.topMargin: -DS.spaceS
                Accessible.name: "Passphrase"
                echoMode: TextInput.Password
                text: root.model.passphrase
                onTextEdited: root.model.passphrase = text
            }
            Text {
                objectName: "repeatLabel"
                visible: sheet.backup
                text: "Repeat passphrase"
                font: DS.font(DS.BodyMedium)
                color: DS.text
                textFormat: Text.PlainText
            }
            TavrikField {
                objectName: "repeatField"
                visible: sheet.backup
                Layout.fillWidth: true
                Layout.topMargin: -DS.spaceS
                Accessible.name: "Repeat passphrase"
                echoMode: TextInput.Password
                text: root.model.confirmPassphrase
                onTextEdited: root.model.confirmPassphrase = text
            }
            Text {
                objectName: "lengthHint"
                visible: root.model.showsLengthHint
                text: "At least 8 characters."
                font: DS.font(DS.Small)
                color: DS.danger
                textFormat: Text.PlainText
            }
            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: DS.spaceXS
                spacing: DS.spaceM

                Item {
                    Layout.fillWidth: true
                }
                DSButton {
                    objectName: "sheetCancel"
                    text: "Cancel"
                    variant: DSButtonStyle.Secondary
                    onClicked: root.model.cancelSheet()
                }
                DSButton {
                    objectName: "sheetConfirm"
                    text: sheet.backup ? "Back up" : "Restore and relaunch"
                    variant: DSButtonStyle.Primary
                    enabled: root.model.canConfirm
                    onClicked: root.model.confirm()
                }
            }
        }
    }
}
