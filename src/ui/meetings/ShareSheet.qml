import QtQuick
import QtQuick.Templates as T
import QtQuick.Layouts
import Tavrik.Design
import Tavrik.Meetings
import Tavrik.Sharing

// The meeting's page in the user's library: the sharing panel, with the
// choice of sending the transcript along.
DSSheet {
    id: sheet
    required property MeetingShareState share
    required property string title

    visible: share.showingShareSheet
    width: 560
    padding: DS.spaceXXXL
    closePolicy: T.Popup.CloseOnEscape
    onClosed: share.showingShareSheet = false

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
                objectName: "shareSheetDone"
                text: "Done"
                variant: DSButtonStyle.Quiet
                size: DSButtonStyle.Small
                onClicked: sheet.close()
            }
        }
        // A new panel each time the sheet opens.
        Loader {
            Layout.fillWidth: true
            active: sheet.share.panel !== null
            sourceComponent: LibraryShareView {
                model: sheet.share.panel
                TavrikCheckbox {
                    objectName: "includeTranscript"
                    text: "Include the transcript"
                    checked: sheet.share.shareTranscript
                    onToggled: sheet.share.shareTranscript = checked
                }
            }
        }
    }
}
