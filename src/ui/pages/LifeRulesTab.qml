import QtQuick
import QtQuick.Layouts
import Tavrik.Design
import Tavrik.Pages

// The Rules tab: the user's own rules for everything the models write, edited
// as a draft in the Life model and stored only on Save (or Ctrl+S).
ColumnLayout {
    id: tab

    required property LifeModel model
    required property LifePageModel page

    spacing: DS.spaceL

    Shortcut {
        sequences: [StandardKey.Save]
        enabled: tab.visible && tab.model.rulesEdited
        onActivated: tab.model.saveRules()
    }

    DSSectionHeader {
        title: "Your rules"

        DSButton {
            objectName: "rulesTemplateButton"
            visible: tab.model.rulesDraft.length === 0
            text: "Start from a template"
            variant: DSButtonStyle.Quiet
            size: DSButtonStyle.Small
            onClicked: tab.model.rulesDraft = tab.page.rulesTemplate
        }
        DSButton {
            objectName: "rulesRevertButton"
            visible: tab.model.rulesEdited
            text: "Revert"
            variant: DSButtonStyle.Quiet
            size: DSButtonStyle.Small
            onClicked: tab.model.revertRules()
        }
        DSButton {
            objectName: "rulesSaveButton"
            visible: tab.model.rulesEdited
            text: "Save"
            variant: DSButtonStyle.Primary
            size: DSButtonStyle.Small
            onClicked: tab.model.saveRules()
        }
    }

    Text {
        Layout.fillWidth: true
        Layout.maximumWidth: 680
        text: "Written by you, read by Tavrik before it writes a day report, a meeting summary, an answer or an agent's output. Say who is who, what never belongs in a report, and how you like it written. Kept in the encrypted database."
        font: DS.font(DS.Small)
        lineHeight: font.pixelSize + 1 + 3
        lineHeightMode: Text.FixedHeight
        color: DS.textSecondary
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
    }

    DSEditorBox {
        id: editor
        objectName: "rulesEditor"
        editorObjectName: "rulesEditorText"
        Layout.fillWidth: true
        boxHeight: 340
        font: DS.font(DS.Mono)
        text: tab.model.rulesDraft
        onTextChanged: if (text !== tab.model.rulesDraft)
            tab.model.rulesDraft = text
    }

    Text {
        objectName: "rulesLimitNote"
        visible: tab.page.rulesOverLimit(tab.model.rulesDraft)
        text: "Only the first 2000 characters reach the model."
        font: DS.font(DS.Small)
        color: DS.danger
        textFormat: Text.PlainText
    }
}
