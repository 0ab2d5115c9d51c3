import QtQuick
import QtQuick.Controls as C
import QtQuick.Templates as T
import Tavrik.Design
import Tavrik.Search

// The question asked, its answer with the memories it used as numbered
// chips, copy / paste back / send, and which model answered and where.
Column {
    id: block
    required property SearchViewModel model

    spacing: 8

    function systemFont(size, weight) {
        return Qt.font({
            "family": DS.font(DS.Body).family,
            "pixelSize": size,
            "weight": weight
        })
    }

    Text {
        objectName: "question"
        visible: block.model.answeredQuestion.length > 0
        width: parent.width
        text: block.model.answeredQuestion
        font: block.systemFont(15, Font.DemiBold)
        color: DS.text
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
        textFormat: Text.PlainText
    }

    Flickable {
        visible: block.model.hasAnswer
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
            text: block.model.answer
        }
    }
    Flickable {
        objectName: "sources"
        visible: block.model.hasAnswer && block.model.answerSources.length > 0
        width: parent.width
        height: 22
        contentWidth: sources.implicitWidth
        contentHeight: 22
        clip: true
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds

        Row {
            id: sources
            spacing: 6

            Repeater {
                model: block.model.answerSources

                DSChip {
                    required property var modelData
                    text: modelData.text
                    color: DS.tints[DS.tintIndex(modelData.bundleID)]
                    isOn: modelData.selected
                    T.ToolTip.text: modelData.tooltip
                    T.ToolTip.visible: chipArea.containsMouse
                    T.ToolTip.delay: 600

                    MouseArea {
                        id: chipArea
                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: block.model.select(modelData.id)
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
        visible: !block.model.hasAnswer
        width: parent.width
    }

    Row {
        objectName: "actions"
        visible: block.model.hasAnswer
        spacing: 4

        DSButton {
            text: "Copy"
            symbol: "doc.on.doc"
            variant: DSButtonStyle.Quiet
            size: DSButtonStyle.Small
            onClicked: block.model.copyAnswer()
        }
        DSButton {
            visible: block.model.canPasteBack
            text: "Paste into " + block.model.frontAppName
            symbol: "arrow.uturn.left"
            variant: DSButtonStyle.Quiet
            size: DSButtonStyle.Small
            T.ToolTip.text: "Copies the answer, goes back to " + block.model.frontAppName + " and pastes it where the cursor is."
            T.ToolTip.visible: hovered
            T.ToolTip.delay: 600
            onClicked: block.model.pasteAnswer()
        }
        TavrikMenu {
            visible: block.model.sendTargets.length > 0
            text: "Send to"
            variant: TavrikMenuStyle.Quiet
            menu: C.Menu {
                id: sendMenu
                Instantiator {
                    model: block.model.sendTargets
                    delegate: C.MenuItem {
                        required property var modelData
                        text: modelData.title
                        onTriggered: confirm.ask(modelData.kind)
                    }
                    onObjectAdded: (index, item) => sendMenu.insertItem(index, item)
                    onObjectRemoved: (index, item) => sendMenu.removeItem(item)
                }
            }
        }
    }

    Row {
        objectName: "footer"
        spacing: 4

        DSIcon {
            visible: !block.model.modelBackendLocal
            anchors.verticalCenter: parent.verticalCenter
            symbol: "icloud.and.arrow.up"
            size: 10
            color: DS.warning
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: block.model.modelBackendLocal
                  ? block.model.modelBackendTitle + " · on this computer · numbers point at the memories used"
                  : block.model.modelBackendTitle + " · the question and these memories were sent to " + block.model.modelBackendTitle
            font: block.systemFont(11, Font.Medium)
            color: block.model.modelBackendLocal ? DS.textTertiary : DS.warning
            textFormat: Text.PlainText
        }
    }
    Text {
        objectName: "sendResult"
        visible: block.model.sendResult.length > 0
        width: parent.width
        text: block.model.sendResult
        font: block.systemFont(11, Font.Medium)
        color: DS.textSecondary
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
    }

    // Asks before an answer leaves the computer.
    T.Popup {
        id: confirm
        property int kind: -1
        property var texts: ({})

        function ask(kind) {
            confirm.kind = kind
            confirm.texts = block.model.sendConfirmation(kind)
            open()
        }

        parent: T.Overlay.overlay
        x: parent ? (parent.width - width) / 2 : 0
        y: parent ? (parent.height - height) / 3 : 0
        width: 360
        modal: true
        padding: 20
        implicitHeight: alertContent.implicitHeight + 40

        background: Rectangle {
            radius: 12
            color: DS.surface
            border.width: 1
            border.color: DS.border
        }
        T.Overlay.modal: Rectangle {
            color: Qt.rgba(0, 0, 0, 0.2)
        }
        contentItem: Column {
            id: alertContent
            spacing: 8

            Text {
                width: parent.width
                text: confirm.texts.title ?? ""
                font: block.systemFont(13, Font.DemiBold)
                color: DS.text
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
            }
            Text {
                width: parent.width
                text: confirm.texts.message ?? ""
                font: block.systemFont(12, Font.Normal)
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
                spacing: 8

                DSButton {
                    text: "Send"
                    variant: DSButtonStyle.Primary
                    onClicked: {
                        confirm.close()
                        block.model.confirmedSend(confirm.kind)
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
