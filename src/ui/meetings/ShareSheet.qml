import QtQuick
import QtQuick.Templates as T
import QtQuick.Layouts
import Tavrik.Design
import Tavrik.Meetings

// Publishes the meeting as a private page in the user's library and keeps
// its link on this computer; removing the page forgets the link.
T.Popup {
    id: sheet
    required property MeetingShareState share
    required property string title

    parent: T.Overlay.overlay
    visible: share.showingShareSheet
    modal: true
    focus: true
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (parent.height - height) / 2 : 0
    width: 560
    padding: DS.spaceXXXL
    closePolicy: T.Popup.CloseOnEscape
    onClosed: share.showingShareSheet = false

    T.Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, 0.25)
    }
    background: Rectangle {
        radius: DS.radiusSheet
        color: DS.background
        border.color: DS.border
    }
    contentItem: ColumnLayout {
        spacing: DS.spaceXL
        RowLayout {
            Layout.fillWidth: true
            Text {
                Layout.fillWidth: true
                text: sheet.title
                font: DS.font(DS.Heading)
                color: DS.text
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            DSButton {
                text: "Done"
                variant: DSButtonStyle.Quiet
                size: DSButtonStyle.Small
                onClicked: sheet.close()
            }
        }
        Text {
            Layout.fillWidth: true
            visible: sheet.share.linked
            text: sheet.share.meetingLink.url || ""
            font: DS.font(DS.Mono)
            color: DS.accentText
            wrapMode: Text.WrapAnywhere
        }
        DSNotice {
            objectName: "linkNotice"
            visible: sheet.share.linkNotice.length > 0
            tone: DSNotice.Danger
            title: sheet.share.linkNotice
        }
        DSNotice {
            visible: sheet.share.shareError.length > 0
            tone: DSNotice.Danger
            title: sheet.share.shareError
        }
        TavrikCheckbox {
            visible: !sheet.share.linked
            text: "Include the transcript"
            checked: sheet.share.shareTranscript
            onToggled: sheet.share.shareTranscript = checked
        }
        Row {
            Layout.alignment: Qt.AlignRight
            spacing: DS.spaceM
            DSButton {
                visible: sheet.share.linked
                text: "Remove page"
                variant: DSButtonStyle.Danger
                size: DSButtonStyle.Small
                onClicked: sheet.share.removeMeetingPage()
            }
            DSButton {
                visible: !sheet.share.linked
                text: "Create page"
                variant: DSButtonStyle.Primary
                size: DSButtonStyle.Small
                onClicked: sheet.share.uploadMeetingPage()
            }
        }
    }
}
