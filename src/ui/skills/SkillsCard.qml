import QtQuick
import QtQuick.Layouts
import Tavrik.Design
import Tavrik.Skills

// The skills card: what skills are, the two builds and the exports, then one
// row per skill (its body shown under it when expanded), and the editor sheet
// while a skill is being edited.
Item {
    id: root

    required property SkillsCardModel model

    // The page gives the card its width; this is only its width on its own.
    implicitWidth: 560
    implicitHeight: card.implicitHeight

    Component.onCompleted: root.model.reload()

    DSGroup {
        id: card

        anchors.left: parent.left
        anchors.right: parent.right
        label: "Skills"

        DSText {
            Layout.fillWidth: true
            role: DS.Small
            color: DS.textSecondary
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: "Reusable how-tos Tavrik writes from your own work: pick a range in Rewind and press \"Turn into a skill\", or start from the last hour or yesterday. Edit them, then hand them to Claude Code or Codex as SKILL.md files, or let them read the skills over MCP."
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: DS.spaceM

            DSButton {
                objectName: "buildLastHour"
                text: root.model.lastHourText
                variant: DSButtonStyle.Secondary
                size: DSButtonStyle.Small
                enabled: !root.model.building
                onClicked: root.model.buildFromLastHour()
            }
            DSButton {
                objectName: "buildYesterday"
                text: "From yesterday"
                variant: DSButtonStyle.Quiet
                size: DSButtonStyle.Small
                enabled: !root.model.building
                onClicked: root.model.buildFromYesterday()
            }
            DSText {
                objectName: "status"
                visible: root.model.status.length > 0
                role: DS.Caption
                color: DS.textTertiary
                textFormat: Text.PlainText
                text: root.model.status
            }
            Item {
                Layout.fillWidth: true
            }
            DSButton {
                objectName: "exportClaudeCode"
                visible: root.model.hasSkills
                text: "Export all to Claude Code"
                variant: DSButtonStyle.Quiet
                size: DSButtonStyle.Small
                onClicked: root.model.exportToClaudeCode()
            }
            DSButton {
                objectName: "exportCodex"
                visible: root.model.hasSkills
                text: "…to Codex"
                variant: DSButtonStyle.Quiet
                size: DSButtonStyle.Small
                onClicked: root.model.exportToCodex()
            }
        }

        // The rows reach 8 past the box's padding, so their hover fills
        // reach its edges.
        ColumnLayout {
            objectName: "skillRows"
            visible: root.model.hasSkills
            Layout.fillWidth: true
            Layout.leftMargin: -DS.spaceM
            Layout.rightMargin: -DS.spaceM
            spacing: 0

            Repeater {
                model: root.model.skills

                SkillRow {
                    required property int index
                    Layout.fillWidth: true
                    onToggleRequested: root.model.toggle(index)
                    onEditRequested: root.model.edit(index)
                    onCopyRequested: root.model.copyMarkdown(index)
                    onDeleteRequested: root.model.remove(index)
                }
            }
        }

        DSText {
            objectName: "noSkills"
            visible: !root.model.hasSkills
            role: DS.Small
            color: DS.textTertiary
            text: "No skills yet."
        }
    }

    SkillEditorSheet {
        editor: root.model.editor
    }
}
