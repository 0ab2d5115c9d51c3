// The storage-problem window's content: the page title, the danger notice, the
// group of the two ways out, the error notice (only without a diagnosed
// problem), the backup hint and the button row. Every text and decision comes
// from the model; the view lays them out and forwards clicks.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrik.Design
import Tavrik.Storage

Rectangle {
    id: root

    required property StorageProblemModel model
    readonly property var texts: model.texts

    color: DS.background
    implicitWidth: 520
    implicitHeight: 520

    component Notice: Rectangle {
        property alias title: noticeTitle.text
        property alias message: noticeMessage.text

        Layout.fillWidth: true
        implicitHeight: noticeColumn.implicitHeight + 20
        radius: 8
        color: DS.dangerSoft
        border.color: DS.danger

        ColumnLayout {
            id: noticeColumn
            anchors.fill: parent
            anchors.margins: 10
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            spacing: 4

            Label {
                id: noticeTitle
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                font: DS.font(DS.BodyStrong)
                color: DS.text
            }
            Label {
                id: noticeMessage
                Layout.fillWidth: true
                visible: text.length > 0
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                font: DS.font(DS.Body)
                color: DS.text
            }
        }
    }

    component WayOut: ColumnLayout {
        property alias title: rowTitle.text
        property alias detail: rowDetail.text

        Layout.fillWidth: true
        Layout.margins: 12
        spacing: 2

        Label {
            id: rowTitle
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            font: DS.font(DS.BodyMedium)
            color: DS.text
        }
        Label {
            id: rowDetail
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            font: DS.font(DS.Small)
            color: DS.textSecondary
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 20

        // The explanation scrolls where the text is larger than the fixed
        // window; the error, the hint and the buttons stay in view.
        ScrollView {
            id: scroller
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            clip: true

            ColumnLayout {
                width: scroller.availableWidth
                spacing: 20

                Label {
                    objectName: "title"
                    Layout.fillWidth: true
                    text: root.model.title
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    font: DS.font(DS.Title)
                    color: DS.text
                }

                Notice {
                    title: root.texts.noticeTitle
                    message: root.model.noticeMessage
                }

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 8

                    Label {
                        text: root.texts.groupLabel
                        font: DS.font(DS.Caption)
                        color: DS.textSecondary
                    }
                    Rectangle {
                        Layout.fillWidth: true
                        implicitHeight: ways.implicitHeight
                        radius: 8
                        color: DS.surface
                        border.color: DS.border

                        ColumnLayout {
                            id: ways
                            anchors.left: parent.left
                            anchors.right: parent.right
                            spacing: 0

                            WayOut {
                                title: root.texts.quitRowTitle
                                detail: root.texts.quitRowDetail
                            }
                            Rectangle {
                                Layout.fillWidth: true
                                implicitHeight: 1
                                color: DS.border
                            }
                            WayOut {
                                title: root.texts.freshRowTitle
                                detail: root.texts.freshRowDetail
                            }
                        }
                    }
                }
            }
        }

        Notice {
            objectName: "errorNotice"
            visible: root.model.hasErrorNotice
            title: root.model.errorNoticeText
        }

        Label {
            Layout.fillWidth: true
            text: root.texts.backupHint
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            font: DS.font(DS.Small)
            color: DS.textSecondary
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            Button {
                objectName: "quitButton"
                text: root.texts.quitButton
                onClicked: root.model.quit()
            }
            Item {
                Layout.fillWidth: true
            }
            Button {
                objectName: "startFreshButton"
                text: root.texts.startFreshButton
                highlighted: true
                onClicked: root.model.requestStartFresh()
            }
        }
    }

    Dialog {
        id: confirmation
        objectName: "confirmation"

        anchors.centerIn: parent
        width: parent.width - 48
        modal: true
        closePolicy: Popup.CloseOnEscape
        title: root.texts.confirmTitle
        // Escape answers like Cancel.
        onClosed: if (root.model.confirm) root.model.cancelStartFresh()

        contentItem: Label {
            text: root.texts.confirmMessage
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            font: DS.font(DS.Body)
            color: DS.text
        }

        footer: RowLayout {
            spacing: 8

            Item {
                Layout.fillWidth: true
            }
            Button {
                objectName: "cancelButton"
                text: "Cancel"
                onClicked: root.model.cancelStartFresh()
            }
            Button {
                objectName: "moveAsideButton"
                Layout.rightMargin: 12
                Layout.bottomMargin: 12
                text: root.texts.confirmAction
                onClicked: root.model.confirmStartFresh()
            }
        }
    }

    // The popup opens and closes through calls, so it follows the model's
    // state here rather than through a binding a close would break.
    Connections {
        target: root.model
        function onConfirmChanged(confirm) {
            if (confirm)
                confirmation.open();
            else
                confirmation.close();
        }
    }
}
