// The storage-problem window's content: the page title, the danger notice, the
// group of the two ways out, the error notice (only without a diagnosed
// problem), the backup hint and the button row, with the confirmation centred
// over it. Every text and decision comes from the model; the view lays them
// out and forwards clicks.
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

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: DS.spaceXXXL
        spacing: DS.spaceXXL

        // The explanation scrolls where the text is larger than the fixed
        // window; the error, the hint and the buttons stay in view. When it
        // fits, the room left below it is the column's flexible space.
        Flickable {
            id: scroller
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: width
            contentHeight: explanation.implicitHeight
            interactive: contentHeight > height
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            ScrollBar.vertical: ScrollBar {}

            ColumnLayout {
                id: explanation
                width: scroller.width
                spacing: DS.spaceXXL

                DSPageHeader {
                    objectName: "title"
                    title: root.model.title
                }
                DSNotice {
                    tone: DSNotice.Danger
                    title: root.texts.noticeTitle
                    message: root.model.noticeMessage
                }
                DSGroup {
                    label: root.texts.groupLabel

                    DSSettingRow {
                        title: root.texts.quitRowTitle
                        detail: root.texts.quitRowDetail
                    }
                    DSDivider {}
                    DSSettingRow {
                        title: root.texts.freshRowTitle
                        detail: root.texts.freshRowDetail
                    }
                }
            }
        }

        DSNotice {
            objectName: "errorNotice"
            visible: root.model.hasErrorNotice
            tone: DSNotice.Danger
            title: root.model.errorNoticeText
        }

        Text {
            Layout.fillWidth: true
            text: root.texts.backupHint
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            font: DS.font(DS.Small)
            color: DS.textSecondary
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: DS.spaceM

            DSButton {
                objectName: "quitButton"
                variant: DSButtonStyle.Secondary
                size: DSButtonStyle.Regular
                text: root.texts.quitButton
                onClicked: root.model.quit()
            }
            Item {
                Layout.fillWidth: true
            }
            DSButton {
                objectName: "startFreshButton"
                variant: DSButtonStyle.Primary
                size: DSButtonStyle.Regular
                text: root.texts.startFreshButton
                onClicked: root.model.requestStartFresh()
            }
        }
    }

    DSSheet {
        id: confirmation
        objectName: "confirmation"

        width: parent ? parent.width - 80 : 0
        padding: DS.spaceXXL
        // Escape answers like Cancel.
        closePolicy: Popup.CloseOnEscape
        onClosed: if (root.model.confirm) root.model.cancelStartFresh()

        contentItem: ColumnLayout {
            spacing: DS.spaceS

            Text {
                Layout.fillWidth: true
                text: root.texts.confirmTitle
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                font: DS.font(DS.Headline)
                color: DS.text
            }
            Text {
                Layout.fillWidth: true
                text: root.texts.confirmMessage
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                font: DS.font(DS.Body)
                lineHeight: font.pixelSize + 2 + 3
                lineHeightMode: Text.FixedHeight
                color: DS.textSecondary
            }
            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: 14
                spacing: DS.spaceM

                Item {
                    Layout.fillWidth: true
                }
                DSButton {
                    objectName: "cancelButton"
                    variant: DSButtonStyle.Secondary
                    size: DSButtonStyle.Regular
                    text: "Cancel"
                    onClicked: root.model.cancelStartFresh()
                }
                DSButton {
                    objectName: "moveAsideButton"
                    variant: DSButtonStyle.Danger
                    size: DSButtonStyle.Regular
                    text: root.texts.confirmAction
                    onClicked: root.model.confirmStartFresh()
                }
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
