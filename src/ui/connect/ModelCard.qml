import QtQuick
import QtQuick.Layouts
import Tavrik.Design
import Tavrik.Connect

// The Models page's answer model card: the back-end picker and the section
// of the chosen back end.
Item {
    id: root

    required property ModelCardModel model

    // The page gives the card its width; this is only its width on its own.
    implicitWidth: 560
    implicitHeight: card.implicitHeight

    DSGroup {
        id: card

        anchors.left: parent.left
        anchors.right: parent.right
        label: root.model.title

        SegmentPicker {
            objectName: "backendPicker"
            items: root.model.items
            selection: root.model.backend
            onSelect: value => root.model.backend = value
        }

        DSText {
            objectName: "notReadyText"
            visible: text.length > 0
            Layout.fillWidth: true
            role: DS.Small
            text: root.model.notReadyText
            color: DS.warning
            wrapMode: Text.Wrap
        }

        DSText {
            objectName: "systemNote"
            visible: root.model.section === ModelCardModel.System
            Layout.fillWidth: true
            role: DS.Small
            text: root.model.systemNote
            color: DS.textSecondary
            lineHeight: font.pixelSize + 1 + 3
            lineHeightMode: Text.FixedHeight
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }

        ColumnLayout {
            objectName: "builtInSection"
            visible: root.model.section === ModelCardModel.BuiltIn
            Layout.fillWidth: true
            spacing: DS.spaceL

            DSText {
                objectName: "builtInNote"
                Layout.fillWidth: true
                role: DS.Small
                text: root.model.builtInNote
                color: DS.textSecondary
                lineHeight: font.pixelSize + 1 + 3
                lineHeightMode: Text.FixedHeight
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
            }
            Repeater {
                model: root.model.chatRows

                ColumnLayout {
                    required property var modelData
                    Layout.fillWidth: true
                    spacing: DS.spaceL

                    DSDivider {}
                    ModelPackageRow {
                        model: parent.modelData
                    }
                }
            }
        }

        CloudModelSetup {
            objectName: "cloudSection"
            visible: root.model.section === ModelCardModel.Cloud
            model: root.model.cloud
        }

        OllamaSetup {
            objectName: "ollamaSection"
            visible: root.model.section === ModelCardModel.Ollama
            model: root.model.ollama
        }
    }
}
