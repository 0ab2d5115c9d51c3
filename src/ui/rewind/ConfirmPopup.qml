import QtQuick
import QtQuick.Templates as T
import Tavrik.Design

// A small confirmation over Rewind: a title, a message, optionally the full
// address about to open, and one confirming button. Dismissing does nothing.
T.Popup {
    id: popup
    property string title
    property string message
    property string address
    property string confirmText
    property bool destructive: false

    signal confirmed(string address)

    modal: true
    focus: true
    anchors.centerIn: T.Overlay.overlay
    width: 380
    padding: 20
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside

    T.Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, 0.25)
    }
    background: DSCard {
        cornerRadius: 14
    }
    contentItem: Column {
        spacing: 10

        Text {
            width: parent.width
            text: popup.title
            font: DS.font(DS.Headline)
            color: DS.text
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }
        Text {
            width: parent.width
            visible: popup.message.length > 0
            text: popup.message
            font: DS.font(DS.Body)
            color: DS.textSecondary
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }
        Rectangle {
            visible: popup.address.length > 0
            width: parent.width
            height: addressText.implicitHeight + 12
            radius: 6
            color: DS.sunken
            Text {
                id: addressText
                objectName: "confirmAddress"
                x: 8
                y: 6
                width: parent.width - 16
                text: popup.address
                font: DS.font(DS.Mono)
                color: DS.accentText
                wrapMode: Text.WrapAnywhere
                textFormat: Text.PlainText
            }
        }
        Row {
            anchors.right: parent.right
            spacing: 8
            DSButton {
                objectName: "confirmCancel"
                text: "Cancel"
                variant: DSButtonStyle.Secondary
                onClicked: popup.close()
            }
            DSButton {
                objectName: "confirmAccept"
                text: popup.confirmText
                variant: popup.destructive ? DSButtonStyle.Danger : DSButtonStyle.Primary
                onClicked: {
                    popup.close()
                    popup.confirmed(popup.address)
                }
            }
        }
    }
}
