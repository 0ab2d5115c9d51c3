import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Templates as T
import Tavrik.Design
import Tavrik.Home

// One proposed action under an answer: its title and text to edit, what
// leaves the computer, and the button that carries it out. The card changes
// nothing itself; every edit, removal and send is a call on the chat's model,
// and the card shows the action as the model gives it back. An action for a
// connected app goes only after the confirmation.
Rectangle {
    id: card
    required property var chat
    required property string turnId
    // The action's map from the turns model.
    required property var action

    property bool expanded: true
    readonly property string actionId: action.id
    // A card handed to another action (the list reuses turn views) starts
    // afresh, unfolded and without the confirmation.
    onActionIdChanged: {
        expanded = true
        confirm.close()
    }
    readonly property bool offersSend: action.status === ChatTurnsModel.Proposed || action.status === ChatTurnsModel.Failed

    implicitWidth: 680
    implicitHeight: column.implicitHeight + 24
    radius: DS.radiusCard
    color: DS.surface
    border.width: 1
    border.color: DS.border

    function mainAction() {
        if (action.kind === ChatTurnsModel.App)
            confirm.open()
        else
            chat.sendAction(turnId, action.id)
    }

    ColumnLayout {
        id: column
        x: 16
        y: 12
        width: card.width - 32
        spacing: DS.spaceL

        RowLayout {
            Layout.fillWidth: true
            spacing: DS.spaceM
            DSRowTile {
                symbol: card.action.symbol
                tint: DS.textSecondary
            }
            TextField {
                id: titleField
                objectName: "actionTitle"
                Layout.fillWidth: true
                text: card.action.title
                placeholderText: "Title"
                font: DS.font(DS.BodyStrong)
                color: DS.text
                background: null
                leftPadding: 0
                rightPadding: 0
                onTextEdited: card.chat.editActionTitle(card.turnId, card.action.id, text)
            }
            DSIconButton {
                objectName: "actionFold"
                small: true
                symbol: card.expanded ? "chevron.up" : "chevron.down"
                label: card.expanded ? "Fold" : "Unfold"
                onClicked: card.expanded = !card.expanded
            }
            DSIconButton {
                objectName: "actionRemove"
                small: true
                symbol: "xmark"
                label: "Remove"
                onClicked: card.chat.dismissAction(card.turnId, card.action.id)
            }
        }

        Rectangle {
            objectName: "actionEditor"
            visible: card.expanded
            Layout.fillWidth: true
            Layout.preferredHeight: Math.max(90, Math.min(220, bodyArea.implicitHeight))
            radius: DS.radiusControl
            color: DS.surface
            border.width: 1
            border.color: DS.borderStrong

            ScrollView {
                anchors.fill: parent
                anchors.margins: 1
                clip: true
                TextArea {
                    id: bodyArea
                    objectName: "actionBody"
                    text: card.action.body
                    font: DS.font(DS.Body)
                    color: DS.text
                    wrapMode: TextEdit.Wrap
                    padding: 7
                    background: null
                    // Only what the user types goes back: the model's own
                    // value coming in is no edit.
                    onTextChanged: {
                        if (text !== card.action.body)
                            card.chat.editActionBody(card.turnId, card.action.id, text)
                    }
                }
            }
        }

        DSNotice {
            objectName: "actionNotice"
            visible: card.action.kind === ChatTurnsModel.App && card.offersSend
            Layout.fillWidth: true
            tone: DSNotice.Warning
            title: "Sending leaves your computer."
            message: "Only the title and text on this card go to your " + card.action.appName + " account, after you confirm."
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: DS.spaceM

            DSButton {
                objectName: "actionMain"
                visible: card.offersSend
                text: card.action.buttonText
                symbol: card.action.symbol
                variant: DSButtonStyle.Primary
                size: DSButtonStyle.Small
                onClicked: card.mainAction()
            }
            Text {
                objectName: "actionRecipient"
                visible: card.offersSend && card.action.kind === ChatTurnsModel.Email && card.action.to.length > 0
                text: "To " + card.action.to
                font: DS.font(DS.Small)
                color: DS.textSecondary
                elide: Text.ElideMiddle
                Layout.maximumWidth: 260
                textFormat: Text.PlainText
            }
            DSButton {
                objectName: "actionCopy"
                visible: card.offersSend && card.action.kind !== ChatTurnsModel.Copy
                text: "Copy"
                variant: DSButtonStyle.Quiet
                size: DSButtonStyle.Small
                onClicked: card.chat.copyText(card.action.body)
            }
            BusyIndicator {
                objectName: "actionSending"
                visible: card.action.status === ChatTurnsModel.Sending
                running: visible
                Layout.preferredWidth: 16
                Layout.preferredHeight: 16
            }
            Text {
                objectName: "actionSendingText"
                visible: card.action.status === ChatTurnsModel.Sending
                text: "Sending\u2026"
                font: DS.font(DS.Small)
                color: DS.textSecondary
                textFormat: Text.PlainText
            }
            DSIcon {
                visible: card.action.status === ChatTurnsModel.Done
                symbol: "checkmark.circle.fill"
                size: 14
                color: DS.success
            }
            Text {
                objectName: "actionDone"
                visible: card.action.status === ChatTurnsModel.Done
                Layout.fillWidth: true
                text: card.action.statusText
                font: DS.font(DS.Small)
                color: DS.text
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
            }
            Text {
                objectName: "actionFailure"
                visible: card.action.status === ChatTurnsModel.Failed
                Layout.fillWidth: true
                text: card.action.statusText
                font: DS.font(DS.Small)
                color: DS.danger
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                textFormat: Text.PlainText
            }
            Item {
                Layout.fillWidth: true
            }
        }
    }

    DSSheet {
        id: confirm
        objectName: "actionConfirm"
        width: 380
        padding: DS.spaceXXL
        closePolicy: T.Popup.CloseOnEscape

        contentItem: Column {
            spacing: DS.spaceML
            Text {
                objectName: "actionConfirmTitle"
                width: parent.width
                text: "Send to " + card.action.appName + "?"
                font: DS.font(DS.Headline)
                color: DS.text
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
            }
            Text {
                objectName: "actionConfirmMessage"
                width: parent.width
                text: "The title and text on this card leave your computer and go to your " + card.action.appName
                      + " account. Nothing else is sent."
                font: DS.font(DS.Body)
                color: DS.textSecondary
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
            }
            Row {
                anchors.right: parent.right
                spacing: DS.spaceM
                DSButton {
                    objectName: "actionConfirmCancel"
                    text: "Cancel"
                    variant: DSButtonStyle.Secondary
                    onClicked: confirm.close()
                }
                DSButton {
                    objectName: "actionConfirmSend"
                    text: "Send"
                    variant: DSButtonStyle.Primary
                    onClicked: {
                        confirm.close()
                        card.chat.sendAction(card.turnId, card.action.id)
                    }
                }
            }
        }
    }
}
