import QtQuick
import QtQuick.Controls as C
import QtQuick.Templates as T
import Tavrik.Design
import Tavrik.Search

// The question asked, its answer with the memories it used as numbered
// chips, copy / paste back / send, and which model answered and where.
Column {
    id: block
    required property SearchAnswer answer

    spacing: DS.spaceM

    Text {
        objectName: "question"
        visible: block.answer.question.length > 0
        width: parent.width
        text: block.answer.question
        font: DS.font(DS.Headline)
        color: DS.text
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
        textFormat: Text.PlainText
    }

    Flickable {
        visible: block.answer.hasAnswer
        width: parent.width
        height: Math.min(answerText.implicitHeight, 190)
        contentWidth: width
        contentHeight: answerText.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        DSSelectableText {
            id: answerText
            objectName: "answer"
            width: Math.min(680, parent.width)
            text: block.answer.text
        }
    }
    Flickable {
        objectName: "sources"
        visible: block.answer.hasAnswer && block.answer.sources.count > 0
        width: parent.width
        height: 22
        contentWidth: sources.implicitWidth
        contentHeight: 22
        clip: true
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds

        Row {
            id: sources
            spacing: DS.spaceS

            Repeater {
                model: block.answer.sources

                DSChip {
                    id: sourceChip
                    required property var hitID
                    required property string tooltip
                    required property string bundleID
                    required property bool selected
                    required text
                    color: DS.tints[DS.tintIndex(bundleID)]
                    isOn: selected
                    T.ToolTip.text: tooltip
                    T.ToolTip.visible: chipArea.containsMouse
                    T.ToolTip.delay: 600

                    MouseArea {
                        id: chipArea
                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: block.answer.selectSource(sourceChip.hitID)
                    }
                }
            }
        }
    }
    DSAnswerSkeleton {
        id: skeleton
        objectName: "skeleton"
        label: "Tavrik is writing the answer"
        barWidths: [1.0, 0.92, 0.6].map(share => Math.min(skeleton.width, share * 680))
        visible: !block.answer.hasAnswer
        width: parent.width
    }

    Row {
        objectName: "actions"
        visible: block.answer.hasAnswer
        spacing: DS.spaceXS

        DSButton {
            text: "Copy"
            symbol: "doc.on.doc"
            variant: DSButtonStyle.Quiet
            size: DSButtonStyle.Small
            onClicked: block.answer.copy()
        }
        DSButton {
            visible: block.answer.canPasteBack
            objectName: "pasteButton"
            text: (block.answer.pasteTypes ? "Paste into " : "Copy for ") + block.answer.frontAppName
            symbol: "arrow.uturn.left"
            variant: DSButtonStyle.Quiet
            size: DSButtonStyle.Small
            T.ToolTip.text: block.answer.pasteTypes
                            ? "Copies the answer, goes back to " + block.answer.frontAppName + " and pastes it where the cursor is."
                            : "Copies the answer and closes the panel. This desktop does not let apps type into others: go back to "
                              + block.answer.frontAppName + " and press Ctrl+V."
            T.ToolTip.visible: hovered
            T.ToolTip.delay: 600
            onClicked: block.answer.paste()
        }
        TavrikMenu {
            objectName: "sendMenu"
            visible: block.answer.sendTargets.count > 0
            text: "Send to"
            variant: TavrikMenuStyle.Quiet
            menu: C.Menu {
                id: sendMenu
                Instantiator {
                    model: block.answer.sendTargets
                    delegate: C.MenuItem {
                        required property string title
                        required property int kind
                        text: title
                        onTriggered: confirm.ask(kind)
                    }
                    onObjectAdded: (index, item) => sendMenu.insertItem(index, item)
                    onObjectRemoved: (index, item) => sendMenu.removeItem(item)
                }
            }
        }
    }

    Row {
        objectName: "footer"
        spacing: DS.spaceXS

        DSIcon {
            visible: !block.answer.modelLocal
            anchors.verticalCenter: parent.verticalCenter
            symbol: "icloud.and.arrow.up"
            size: 10
            color: DS.warning
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: block.answer.modelLocal
                  ? block.answer.modelTitle + " · on this computer · numbers point at the memories used"
                  : block.answer.modelTitle + " · the question and these memories were sent to " + block.answer.modelTitle
            font: DS.font(DS.Caption)
            color: block.answer.modelLocal ? DS.textTertiary : DS.warning
            textFormat: Text.PlainText
        }
    }
    Text {
        objectName: "sendResult"
        visible: block.answer.sendResult.length > 0
        width: parent.width
        text: block.answer.sendResult
        font: DS.font(DS.Caption)
        color: DS.textSecondary
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
    }

    // Asks before an answer leaves the computer.
    DSSheet {
        id: confirm
        property int kind: -1
        property var texts: ({})

        function ask(kind) {
            confirm.kind = kind
            confirm.texts = block.answer.sendConfirmation(kind)
            open()
        }

        y: parent ? (parent.height - height) / 3 : 0
        width: 360
        padding: 20

        contentItem: Column {
            id: alertContent
            spacing: DS.spaceM

            Text {
                width: parent.width
                text: confirm.texts.title ?? ""
                font: DS.font(DS.BodyStrong)
                color: DS.text
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
            }
            Text {
                width: parent.width
                text: confirm.texts.message ?? ""
                font: DS.font(DS.Small)
                color: DS.textSecondary
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
            }
            Item {
                width: parent.width
                height: 8
            }
            Row {
                anchors.right: parent.right
                spacing: DS.spaceM

                DSButton {
                    text: "Send"
                    variant: DSButtonStyle.Primary
                    onClicked: {
                        confirm.close()
                        block.answer.confirmedSend(confirm.kind)
                    }
                }
                DSButton {
                    text: "Cancel"
                    variant: DSButtonStyle.Secondary
                    onClicked: confirm.close()
                }
            }
        }
    }
}
