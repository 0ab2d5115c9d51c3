import QtQuick
import QtQuick.Layouts
import Tavrik.Design
import Tavrik.Connect

// The local server's set-up under the answer model card: how to get one,
// the model, a check and what the last check found.
ColumnLayout {
    id: root

    required property OllamaSetupModel model

    spacing: DS.spaceL
    Layout.fillWidth: true

    DSText {
        Layout.fillWidth: true
        role: DS.Small
        text: root.model.note
        color: DS.textSecondary
        lineHeight: font.pixelSize + 1 + 3
        lineHeightMode: Text.FixedHeight
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
    }

    Row {
        spacing: DS.spaceM

        TavrikPicker {
            objectName: "modelPicker"
            anchors.verticalCenter: parent.verticalCenter
            visible: root.model.models.length > 0
            width: Math.min(implicitWidth, 280)
            options: root.model.modelOptions
            selection: root.model.model
            onSelectionChanged: root.model.model = selection
        }
        TavrikField {
            objectName: "modelField"
            anchors.verticalCenter: parent.verticalCenter
            visible: root.model.models.length === 0
            width: 240
            font: DS.font(DS.Mono)
            placeholderText: "Model"
            text: root.model.model
            onTextEdited: root.model.model = text
        }
        DSButton {
            objectName: "checkButton"
            anchors.verticalCenter: parent.verticalCenter
            text: "Check"
            variant: DSButtonStyle.Secondary
            size: DSButtonStyle.Small
            onClicked: root.model.check()
        }
        DSBadge {
            objectName: "serverBadge"
            anchors.verticalCenter: parent.verticalCenter
            visible: root.model.checked
            text: root.model.badge
            tone: root.model.answering ? DSBadge.Success : DSBadge.Danger
        }
    }
}
