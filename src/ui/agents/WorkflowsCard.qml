import QtQuick
import QtQuick.Controls as C
import QtQuick.Layouts
import Tavrik.Design
import Tavrik.Agents

// The agents card: what agents are, one row per agent (or a line saying
// there are none), then New agent, the templates and import. The editor and
// the import alert open as sheets over the window. The agents are read
// again whenever the card is shown.
Item {
    id: root

    required property WorkflowsCardModel model

    // The page gives the card its width; this is only its width on its own.
    implicitWidth: 560
    implicitHeight: card.implicitHeight

    Component.onCompleted: root.model.load()
    onVisibleChanged: if (visible) root.model.load()

    DSGroup {
        id: card

        anchors.left: parent.left
        anchors.right: parent.right
        label: "Agents"

        Text {
            objectName: "agentsIntro"
            Layout.fillWidth: true
            text: root.model.intro
            font: DS.font(DS.Small)
            lineHeight: font.pixelSize + 1 + 3
            lineHeightMode: Text.FixedHeight
            color: DS.textSecondary
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }

        // While no model can write, agents only fail: say which model and
        // where it is set up.
        RowLayout {
            visible: root.model.modelNotReadyLine.length > 0
            Layout.fillWidth: true
            spacing: DS.spaceS

            DSText {
                objectName: "agentsModelLine"
                Layout.fillWidth: true
                role: DS.Small
                font.weight: Font.Medium
                color: DS.textSecondary
                text: root.model.modelNotReadyLine
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
            }
            DSButton {
                objectName: "agentsModelSettingsButton"
                visible: root.model.canOpenModelSettings
                text: "Set up a model"
                variant: DSButtonStyle.Quiet
                size: DSButtonStyle.Small
                onClicked: root.model.openModelSettings()
            }
        }

        DSText {
            objectName: "noAgents"
            visible: !root.model.hasAgents
            role: DS.Small
            color: DS.textTertiary
            text: "No agents yet. Start from a template."
        }

        // The rows reach 8 past the box's padding, so their hover fills
        // reach its edges.
        ColumnLayout {
            objectName: "agentRows"
            visible: root.model.hasAgents
            Layout.fillWidth: true
            Layout.leftMargin: -DS.spaceM
            Layout.rightMargin: -DS.spaceM
            spacing: 0

            Repeater {
                model: root.model.agents

                AgentRow {
                    card: root.model
                    Layout.fillWidth: true
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: DS.spaceM

            DSButton {
                objectName: "newAgent"
                text: "New agent"
                variant: DSButtonStyle.Secondary
                size: DSButtonStyle.Small
                onClicked: root.model.newAgent()
            }
            TavrikMenu {
                objectName: "templatesMenu"
                text: "Templates"
                variant: TavrikMenuStyle.Quiet
                menu: C.Menu {
                    id: templatesMenu
                    Instantiator {
                        model: root.model.templateTitles
                        delegate: C.MenuItem {
                            required property int index
                            required property string modelData
                            text: modelData
                            onTriggered: root.model.addTemplate(index)
                        }
                        onObjectAdded: (index, item) => templatesMenu.insertItem(index, item)
                        onObjectRemoved: (index, item) => templatesMenu.removeItem(item)
                    }
                }
            }
            DSButton {
                objectName: "importAgent"
                visible: root.model.canImport
                text: "Import .md…"
                variant: DSButtonStyle.Quiet
                size: DSButtonStyle.Small
                onClicked: root.model.importAgent()
            }
            Item {
                Layout.fillWidth: true
            }
        }
    }

    AgentEditorSheet {
        editor: root.model.editor
    }

    AgentAlertSheet {
        title: root.model.alertTitle
        message: root.model.alertText
        onDismissed: root.model.dismissAlert()
    }
}
