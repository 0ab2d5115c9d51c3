import QtQuick
import QtQuick.Templates as T
import Tavrik.Design

// A window-modal confirmation of a settings card: its title, its message,
// Cancel and one destructive action. Closing it in any way reports
// `dismissed`; the action reports it before `confirmed`.
T.Popup {
    id: dialog
    property bool shown: false
    property string title
    property string message
    property string confirmText

    signal confirmed
    signal dismissed

    parent: T.Overlay.overlay
    visible: shown
    modal: true
    focus: true
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (parent.height - height) / 2 : 0
    width: 380
    padding: 20
    closePolicy: T.Popup.CloseOnEscape
    onClosed: dismissed()

    T.Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, 0.25)
    }
    background: DSCard {
        cornerRadius: 14
    }
    contentItem: Column {
        spacing: 10
        Text {
            objectName: "confirmTitle"
            width: parent.width
            text: dialog.title
            font: DS.font(DS.Headline)
            color: DS.text
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }
        Text {
            width: parent.width
            text: dialog.message
            visible: text.length > 0
            font: DS.font(DS.Body)
            color: DS.textSecondary
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }
        Row {
            anchors.right: parent.right
            spacing: 8
            DSButton {
                objectName: "confirmCancel"
                text: "Cancel"
                variant: DSButtonStyle.Secondary
                onClicked: dialog.close()
            }
            DSButton {
                objectName: "confirmAccept"
                text: dialog.confirmText
                variant: DSButtonStyle.Danger
                // The flag first: the action may take the card, and this
                // dialog with it, away.
                onClicked: {
                    dialog.dismissed()
                    dialog.confirmed()
                }
            }
        }
    }
}
