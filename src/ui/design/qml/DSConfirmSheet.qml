import QtQuick
import QtQuick.Templates as T
import Tavrik.Design

// A window-modal confirmation: a title, a message, optionally the address
// about to open, Cancel and one confirming action. Shown while `shown` holds
// or after open(). Closing it in any way reports `dismissed`; the action
// closes it before `confirmed`, since the action may take the page, and this
// sheet with it, away.
DSSheet {
    id: sheet
    property bool shown: false
    property string title
    property string message
    property string address
    property string confirmText
    property bool destructive: true
    property bool dismissOnPressOutside: false

    signal confirmed(string address)
    signal dismissed

    visible: shown
    width: 380
    padding: DS.spaceXXL
    closePolicy: dismissOnPressOutside ? T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside : T.Popup.CloseOnEscape
    onClosed: dismissed()

    contentItem: Column {
        spacing: DS.spaceML

        DSText {
            objectName: "confirmTitle"
            role: DS.Headline
            width: parent.width
            text: sheet.title
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }
        DSText {
            role: DS.Body
            width: parent.width
            visible: text.length > 0
            text: sheet.message
            color: DS.textSecondary
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }
        Rectangle {
            visible: sheet.address.length > 0
            width: parent.width
            height: addressText.implicitHeight + 12
            radius: DS.radiusControl
            color: DS.sunken
            DSText {
                id: addressText
                objectName: "confirmAddress"
                role: DS.Mono
                x: DS.spaceM
                y: DS.spaceS
                width: parent.width - 16
                text: sheet.address
                color: DS.accentText
                wrapMode: Text.WrapAnywhere
                textFormat: Text.PlainText
            }
        }
        Row {
            anchors.right: parent.right
            spacing: DS.spaceM
            DSButton {
                objectName: "confirmCancel"
                text: "Cancel"
                variant: DSButtonStyle.Secondary
                onClicked: sheet.close()
            }
            DSButton {
                objectName: "confirmAccept"
                text: sheet.confirmText
                variant: sheet.destructive ? DSButtonStyle.Danger : DSButtonStyle.Primary
                onClicked: {
                    sheet.close()
                    sheet.confirmed(sheet.address)
                }
            }
        }
    }
}
