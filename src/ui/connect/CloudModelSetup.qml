import QtQuick
import QtQuick.Layouts
import Tavrik.Design
import Tavrik.Connect

// A cloud provider's set-up under the answer model card: where answers are
// written, the key (typed and checked, or saved), the model, and the
// outcome of the last check.
ColumnLayout {
    id: root

    required property CloudModelSetupModel model

    spacing: DS.spaceL
    Layout.fillWidth: true

    DSNotice {
        tone: DSNotice.Warning
        title: root.model.warningTitle
        message: root.model.warningMessage
    }

    DSSettingRow {
        title: "API key"
        detail: root.model.keyHint

        Row {
            spacing: DS.spaceM

            DSBadge {
                objectName: "savedBadge"
                anchors.verticalCenter: parent.verticalCenter
                visible: root.model.hasKey
                text: "Saved in your keyring"
                tone: DSBadge.Success
            }
            DSButton {
                objectName: "removeKeyButton"
                anchors.verticalCenter: parent.verticalCenter
                visible: root.model.hasKey
                enabled: !root.model.removing
                text: root.model.removing ? "Removing\u2026" : "Remove key"
                variant: DSButtonStyle.Quiet
                size: DSButtonStyle.Small
                onClicked: root.model.removeKey()
            }
            TavrikField {
                objectName: "keyField"
                anchors.verticalCenter: parent.verticalCenter
                visible: !root.model.hasKey
                width: 260
                echoMode: TextInput.Password
                placeholderText: root.model.keyPlaceholder
                text: root.model.key
                onTextEdited: root.model.key = text
            }
            DSButton {
                objectName: "checkButton"
                anchors.verticalCenter: parent.verticalCenter
                visible: !root.model.hasKey
                enabled: root.model.canCheck
                text: root.model.checkTitle
                variant: DSButtonStyle.Primary
                size: DSButtonStyle.Small
                onClicked: root.model.checkAndSave()
            }
        }
    }

    DSDivider {}

    DSSettingRow {
        title: "Model"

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
                objectName: "refreshButton"
                anchors.verticalCenter: parent.verticalCenter
                visible: root.model.hasKey
                text: "Refresh list"
                variant: DSButtonStyle.Quiet
                size: DSButtonStyle.Small
                onClicked: root.model.refreshModels()
            }
        }
    }

    DSNotice {
        objectName: "outcomeNotice"
        visible: root.model.message.length > 0
        tone: root.model.hasKey ? DSNotice.Success : DSNotice.Danger
        title: root.model.hasKey ? root.model.message : "The key was not accepted."
        message: root.model.hasKey ? "" : root.model.message
    }
}
