import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Tavrik.Design

// A window-modal notice with one OK button: a title and the sentence that
// explains it. Shown while `message` is set; closing it in any way reports
// `dismissed`.
DSSheet {
    id: sheet

    property string title
    property string message

    signal dismissed

    objectName: "agentAlert"
    visible: message.length > 0
    width: 380
    padding: DS.spaceXXL
    closePolicy: T.Popup.CloseOnEscape
    onClosed: dismissed()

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
