import QtQuick
import QtQuick.Controls as C
import QtQuick.Layouts
import QtQuick.Templates as T
import Tavrik.Design
import Tavrik.Agents

// The review of one plugin before it may run: the warning, the program's
// name and time limit, its text, then Show in File Manager, Cancel and
// Approve. Modal over the window; Escape cancels like Cancel does.
DSSheet {
    id: sheet

    required property PluginReviewModel review

    objectName: "pluginReviewSheet"
    visible: review.open
    width: 560
    padding: DS.spaceXXL
    closePolicy: T.Popup.CloseOnEscape
    // Escape closes the popup first; the part is then told, as by Cancel.
    onClosed: if (review.open) review.cancel()

    contentItem: ColumnLayout {
        spacing: DS.spaceL

        Text {
            objectName: "reviewTitle"
            Layout.fillWidth: true
            text: sheet.review.title
            font: DS.font(DS.Heading)
            color: DS.text
            elide: Text.ElideRight
            textFormat: Text.PlainText
        }
        DSNotice {
            tone: DSNotice.Warning
            title: sheet.review.noticeTitle
            message: sheet.review.noticeMessage
        }
        Text {
            objectName: "reviewCaption"
            Layout.fillWidth: true
            text: sheet.review.caption
            font: DS.font(DS.Caption)
            color: DS.textTertiary
            elide: Text.ElideMiddle
            textFormat: Text.PlainText
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 280
            radius: DS.radiusControl
            color: DS.sunken
            clip: true

            Flickable {
                id: programScroll
                anchors.fill: parent
                contentWidth: width
                contentHeight: program.implicitHeight + 2 * DS.spaceM
                boundsBehavior: Flickable.StopAtBounds
                C.ScrollBar.vertical: C.ScrollBar {
                    policy: C.ScrollBar.AlwaysOn
                }

                DSSelectableText {
                    id: program
                    objectName: "reviewSource"
                    x: DS.spaceM
                    y: DS.spaceM
                    width: programScroll.width - 2 * DS.spaceM
                    text: sheet.review.source
                    font: DS.font(DS.Mono)
                    color: DS.text
                    wrapMode: TextEdit.WrapAnywhere
                }
            }
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: DS.spaceM

            DSButton {
                objectName: "revealButton"
                visible: sheet.review.canReveal
                text: "Show in File Manager"
                variant: DSButtonStyle.Quiet
                size: DSButtonStyle.Small
                onClicked: sheet.review.revealProgram()
            }
            Item {
                Layout.fillWidth: true
            }
            DSButton {
                objectName: "cancelButton"
                text: "Cancel"
                variant: DSButtonStyle.Quiet
                size: DSButtonStyle.Small
                onClicked: sheet.review.cancel()
            }
            DSButton {
                objectName: "approveButton"
                visible: sheet.review.canApprove
                text: "Approve and allow to run"
                variant: DSButtonStyle.Primary
                size: DSButtonStyle.Small
                onClicked: sheet.review.approve()
            }
        }
    }
}
