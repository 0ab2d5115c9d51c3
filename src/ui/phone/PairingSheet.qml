import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Tavrik.Design
import Tavrik.Phone

// The window-modal sheet that pairs a phone, in one of three states chosen
// by the model: a phone just paired, the open invite's code, or expired.
// Return is Done when paired; Escape leaves every state (Cancel while a code
// shows). Going down in any way reports `dismissed`.
DSSheet {
    id: sheet

    required property PairingSheetModel model
    property bool shown: false

    signal dismissed

    visible: shown
    width: 420
    padding: 32
    // Escape goes through the model, which cancels an open code first.
    closePolicy: T.Popup.NoAutoClose
    onClosed: dismissed()

    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: sheet.opened && sheet.model.state === PairingSheetModel.Success
        onActivated: sheet.model.done()
    }
    Shortcut {
        sequences: [StandardKey.Cancel]
        enabled: sheet.opened
        onActivated: sheet.model.dismiss()
    }

    contentItem: ColumnLayout {
        objectName: "pairingSheet"
        spacing: 20

        // Success
        DSIcon {
            objectName: "pairedMark"
            visible: sheet.model.state === PairingSheetModel.Success
            Layout.alignment: Qt.AlignHCenter
            symbol: "checkmark.circle.fill"
            size: 44
            color: DS.success
        }
        DSText {
            objectName: "pairedTitle"
            visible: sheet.model.state === PairingSheetModel.Success
            Layout.fillWidth: true
            role: DS.Title
            horizontalAlignment: Text.AlignHCenter
            text: sheet.model.pairedTitle
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }
        DSText {
            objectName: "pairedMessage"
            visible: sheet.model.state === PairingSheetModel.Success
            Layout.fillWidth: true
            role: DS.Body
            color: DS.textSecondary
            horizontalAlignment: Text.AlignHCenter
            lineHeight: font.pixelSize + 2 + 3
            lineHeightMode: Text.FixedHeight
            text: "Your meetings and open loops appear on it now, and whenever it is on the same network as this computer."
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }
        DSButton {
            objectName: "doneButton"
            visible: sheet.model.state === PairingSheetModel.Success
            Layout.alignment: Qt.AlignHCenter
            text: "Done"
            variant: DSButtonStyle.Primary
            onClicked: sheet.model.done()
        }

        // Code
        DSText {
            objectName: "codeTitle"
            visible: sheet.model.state === PairingSheetModel.Code
            Layout.fillWidth: true
            role: DS.Title
            horizontalAlignment: Text.AlignHCenter
            text: "Pair your iPhone"
            textFormat: Text.PlainText
        }
        DSText {
            objectName: "codeInstructions"
            visible: sheet.model.state === PairingSheetModel.Code
            Layout.fillWidth: true
            role: DS.Body
            color: DS.textSecondary
            horizontalAlignment: Text.AlignHCenter
            lineHeight: font.pixelSize + 2 + 3
            lineHeightMode: Text.FixedHeight
            text: "Open the Camera on your iPhone and point it at this code, then tap the Tavrik link. Tavrik for iPhone must be installed."
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }
        Rectangle {
            objectName: "pairingCode"
            visible: sheet.model.state === PairingSheetModel.Code && sheet.model.hasCode
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: 220 + 2 * 12
            implicitHeight: 220 + 2 * 12
            radius: 10
            // White in both appearances: a camera reads dark modules on light.
            color: "white"
            Accessible.role: Accessible.Graphic
            Accessible.name: "Pairing code"

            PairingCodeItem {
                x: 12
                y: 12
                width: 220
                height: 220
                image: sheet.model.code
            }
        }
        RowLayout {
            visible: sheet.model.state === PairingSheetModel.Code
            Layout.fillWidth: true
            spacing: DS.spaceM

            DSButton {
                objectName: "copyButton"
                visible: sheet.model.canCopy
                Layout.alignment: Qt.AlignVCenter
                text: sheet.model.copyLabel
                variant: DSButtonStyle.Quiet
                onClicked: sheet.model.copyLink()
            }
            Item {
                Layout.fillWidth: true
            }
            DSButton {
                objectName: "cancelButton"
                Layout.alignment: Qt.AlignVCenter
                text: "Cancel"
                variant: DSButtonStyle.Secondary
                onClicked: sheet.model.cancel()
            }
        }
        DSText {
            objectName: "codeNote"
            visible: sheet.model.state === PairingSheetModel.Code
            Layout.fillWidth: true
            role: DS.Small
            color: DS.textTertiary
            horizontalAlignment: Text.AlignHCenter
            lineHeight: font.pixelSize + 1 + 3
            lineHeightMode: Text.FixedHeight
            text: "The code works once, for ten minutes, on this network. Copying the link puts it on this computer's clipboard."
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }

        // Expired
        DSText {
            objectName: "expiredTitle"
            visible: sheet.model.state === PairingSheetModel.Expired
            Layout.fillWidth: true
            role: DS.Heading
            horizontalAlignment: Text.AlignHCenter
            text: sheet.model.expiredTitle
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }
        DSText {
            objectName: "expiredReason"
            visible: sheet.model.state === PairingSheetModel.Expired && text !== ""
            Layout.fillWidth: true
            role: DS.Body
            color: DS.textSecondary
            horizontalAlignment: Text.AlignHCenter
            lineHeight: font.pixelSize + 2 + 3
            lineHeightMode: Text.FixedHeight
            text: sheet.model.expiredReason
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }
        RowLayout {
            visible: sheet.model.state === PairingSheetModel.Expired
            Layout.alignment: Qt.AlignHCenter
            spacing: DS.spaceM

            DSButton {
                objectName: "closeButton"
                text: "Close"
                variant: DSButtonStyle.Secondary
                onClicked: sheet.model.done()
            }
            DSButton {
                objectName: "newCodeButton"
                text: "Show a new code"
                variant: DSButtonStyle.Primary
                onClicked: sheet.model.showNewCode()
            }
        }
    }
}
