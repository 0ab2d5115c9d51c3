// The Ask tab: a question about what has been said so far, and its answer.
import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Tavrik.Design
import Tavrik.Meetings.Side

ColumnLayout {
    id: tab

    required property MeetingSideModel model
    property string question
    signal questionEdited(string text)

    objectName: "askTab"
    spacing: DS.spaceL

    RowLayout {
        Layout.fillWidth: true
        spacing: DS.spaceM
        TavrikField {
            objectName: "questionField"
            Layout.fillWidth: true
            placeholderText: "What did they say about the price?"
            text: tab.question
            onTextEdited: tab.questionEdited(text)
            onAccepted: tab.model.ask(tab.question)
        }
        DSButton {
            objectName: "sendButton"
            symbol: tab.model.asking ? "" : "arrow.up"
            variant: DSButtonStyle.Primary
            enabled: !tab.model.asking && tab.model.canSend(tab.question)
            Accessible.name: "Ask"
            T.ToolTip.text: "Ask"
            T.ToolTip.visible: hovered
            T.ToolTip.delay: 600
            onClicked: tab.model.ask(tab.question)
            DSSpinner {
                anchors.centerIn: parent
                visible: tab.model.asking
                size: 12
            }
        }
    }
    DSSelectableText {
        objectName: "answer"
        visible: tab.model.answer.length > 0
        Layout.fillWidth: true
        text: tab.model.answer
        color: DS.textSecondary
    }
    Text {
        objectName: "askHint"
        visible: tab.model.answer.length === 0 && !tab.model.asking
        Layout.fillWidth: true
        text: tab.model.askHint
        font: DS.font(DS.Small)
        color: DS.textTertiary
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
    }
    Item {
        Layout.fillHeight: true
    }
}
