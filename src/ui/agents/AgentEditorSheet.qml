import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import QtQuick.Layouts
import Tavrik.Design
import Tavrik.Agents

// The editor of one agent. Modal over the window; Escape or Cancel closes
// it without saving.
T.Popup {
    id: sheet
    required property AgentEditorModel editor

    objectName: "agentEditor"
    parent: T.Overlay.overlay
    visible: editor.open
    modal: true
    focus: true
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (parent.height - height) / 2 : 0
    width: 600
    implicitHeight: contentItem.implicitHeight + topPadding + bottomPadding
    padding: DS.spaceXXL
    closePolicy: T.Popup.CloseOnEscape
    onClosed: if (editor.open) editor.cancel()

    T.Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, 0.25)
    }
    background: Rectangle {
        radius: DS.radiusSheet
        color: DS.background
        border.color: DS.border
    }
    contentItem: ColumnLayout {
        spacing: DS.spaceL

        DSText {
            role: DS.Heading
            text: sheet.editor.title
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
