import QtQuick
import QtQuick.Layouts
import Tavrik.Design
import Tavrik.Settings

// A list typed into a field: the websites and the window-title words. Rows
// in stored order, each after a rule; the field and its button below.
Item {
    id: root

    required property ExclusionListModel model
    property string title
    property string note
    property string prompt
    property string addText
    property string symbol

    implicitWidth: 560
    implicitHeight: card.implicitHeight

    SettingsCard {
        id: card

        anchors.left: parent.left
        anchors.right: parent.right
        title: root.title

        SettingsNote {
            text: root.note
        }
        Repeater {
            model: root.model.rows

            ColumnLayout {
                required property var modelData
                Layout.fillWidth: true
                spacing: DS.spaceL

                DSDivider {}
                ExclusionRow {
                    objectName: "exclusionRow"
                    title: modelData.title
                    onRemove: root.model.remove(modelData.value)

                    ListSymbol {
                        symbol: root.symbol
                    }
                }
            }
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: DS.spaceM

            SettingsTextField {
                objectName: "draftField"
                prompt: root.prompt
                maximumWidth: 280
                text: root.model.draft
                onTextEdited: root.model.draft = text
                onSubmitted: root.model.add()
            }
            DSButton {
                objectName: "addButton"
                text: root.addText
                variant: DSButtonStyle.Secondary
                size: DSButtonStyle.Small
                enabled: root.model.canAdd
                onClicked: root.model.add()
            }
            Item {
                Layout.fillWidth: true
            }
        }
    }
}
