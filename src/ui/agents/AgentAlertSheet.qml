import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Tavrik.Design

// A window-modal notice with one OK button: a title and the sentence that
// explains it. Shown while `message` is set; closing it in any way reports
// `dismissed`.
T.Popup {
    id: sheet

    property string title
    property string message

    signal dismissed

    objectName: "agentAlert"
    parent: T.Overlay.overlay
    visible: message.length > 0
    modal: true
    focus: true
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (parent.height - height) / 2 : 0
    width: 380
    implicitHeight: contentItem.implicitHeight + topPadding + bottomPadding
    padding: DS.spaceXXL
    closePolicy: T.Popup.CloseOnEscape
    onClosed: dismissed()

    T.Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, 0.25)
    }
    background: DSCard {
        cornerRadius: DS.radiusSheet
    }
    contentItem: ColumnLayout {
        spacing: DS.spaceML

        DSText {
            objectName: "alertTitle"
            Layout.fillWidth: true
            role: DS.Headline
            text: sheet.title
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }
        DSText {
            objectName: "alertMessage"
            Layout.fillWidth: true
            role: DS.Body
            color: DS.textSecondary
            text: sheet.message
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }
        DSButton {
            objectName: "alertOK"
            Layout.alignment: Qt.AlignRight
            text: "OK"
            variant: DSButtonStyle.Primary
            size: DSButtonStyle.Small
            onClicked: sheet.close()
        }
    }
}
