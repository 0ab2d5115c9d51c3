import QtQuick
import QtQuick.Controls as C
import QtQuick.Layouts
import Tavrik.Design
import Tavrik.Meetings

// The stored summary, the decisions as a bulleted list and the action
// items, each of which can go to the reminders app where this computer has one.
ColumnLayout {
    id: sections
    required property MeetingExportState exports
    required property MeetingsViewState viewState

    spacing: DS.spaceM

    DSSectionHeader {
        title: "Summary"
    }
    DSSelectableText {
        objectName: "summaryText"
        Layout.fillWidth: true
        text: sections.viewState.summary
        color: DS.textSecondary
    }
    DSSectionHeader {
        Layout.topMargin: DS.spaceL
        visible: sections.viewState.hasDecisions
        title: "Decisions"
    }
    Repeater {
        model: sections.viewState.hasDecisions ? sections.viewState.decisions : []
        delegate: DSSelectableText {
            required property string modelData
            Layout.fillWidth: true
            text: "\u2022 " + modelData
            color: DS.textSecondary
        }
    }
    DSSectionHeader {
        Layout.topMargin: DS.spaceL
        visible: sections.viewState.hasActionItems
        title: "Action items"
        DSButton {
            visible: sections.exports.canAddReminders
            text: "Add all to Reminders"
            variant: DSButtonStyle.Quiet
            size: DSButtonStyle.Small
            onClicked: sections.viewState.sendToReminders(sections.viewState.actionItems)
        }
    }
    Repeater {
        model: sections.viewState.hasActionItems ? sections.viewState.actionItems : []
        delegate: RowLayout {
            id: item
            required property string modelData
            Layout.fillWidth: true
            spacing: DS.spaceS
            DSIconButton {
                Layout.alignment: Qt.AlignTop
                visible: sections.exports.canAddReminders
                small: true
                symbol: "plus.circle"
                label: "Add to Reminders"
                onClicked: sections.viewState.sendToReminders([item.modelData])
            }
            DSSelectableText {
                Layout.fillWidth: true
                text: item.modelData
                color: DS.textSecondary
            }
        }
    }
    Text {
        visible: sections.viewState.hasActionItems && sections.viewState.remindersMessage.length > 0
        text: sections.viewState.remindersMessage
        font: DS.font(DS.Small)
        color: DS.textTertiary
    }
}
