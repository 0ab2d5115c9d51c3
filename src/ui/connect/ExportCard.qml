import QtQuick
import QtQuick.Layouts
import Tavrik.Design
import Tavrik.Connect

// The "Export my data" card of the Connect page: the export button, what the
// last export wrote, and why the last one failed.
Item {
    id: root

    required property ExportCardModel model

    // The page gives the card its width; this is only its width on its own.
    implicitWidth: 520
    implicitHeight: card.implicitHeight

    DSGroup {
        id: card

        anchors.left: parent.left
        anchors.right: parent.right
        label: "Export my data"

        DSSettingRow {
            title: "Export"
            detail: "Writes every memory as JSON Lines plus meetings (with transcripts), digests and profile notes into a folder you choose. Plain files: they are not encrypted, keep them somewhere safe."

            DSButton {
                objectName: "exportButton"
                text: root.model.buttonText
                variant: DSButtonStyle.Secondary
                size: DSButtonStyle.Small
                enabled: !root.model.exporting
                onClicked: root.model.chooseFolderAndExport()
            }
        }

        RowLayout {
            objectName: "resultRow"
            Layout.fillWidth: true
            visible: root.model.hasResult
            spacing: DS.spaceS

            DSBadge {
                text: "Exported"
                tone: DSBadge.Success
            }
            Text {
                objectName: "summaryText"
                Layout.fillWidth: true
                text: root.model.summary
                font: DS.font(DS.Small)
                color: DS.textSecondary
                elide: Text.ElideMiddle
                maximumLineCount: 1
                textFormat: Text.PlainText
            }
            DSButton {
                objectName: "revealButton"
                visible: root.model.canReveal
                text: "Show in the file manager"
                variant: DSButtonStyle.Quiet
                size: DSButtonStyle.Small
                onClicked: root.model.showInFileManager()
            }
        }

        // The file manager did not come: the folder's path, to copy or select.
        DSNotice {
            objectName: "revealNotice"
            Layout.fillWidth: true
            visible: root.model.hasResult && root.model.revealFailure.length > 0
            tone: DSNotice.Warning
            title: root.model.revealFailure
            message: "The export is in this folder:"
        }
        RowLayout {
            objectName: "pathRow"
            Layout.fillWidth: true
            visible: root.model.hasResult && root.model.revealFailure.length > 0
            spacing: DS.spaceS

            DSSelectableText {
                objectName: "folderPath"
                Layout.fillWidth: true
                text: root.model.folderPath
                font: DS.font(DS.Small)
                color: DS.textSecondary
            }
            DSButton {
                objectName: "copyPathButton"
                visible: root.model.canCopy
                text: "Copy path"
                variant: DSButtonStyle.Quiet
                size: DSButtonStyle.Small
                onClicked: root.model.copyFolderPath()
            }
        }

        DSNotice {
            objectName: "failureNotice"
            Layout.fillWidth: true
            visible: root.model.error.length > 0
            tone: DSNotice.Danger
            title: "The export did not finish."
            message: root.model.error
        }
    }
}
