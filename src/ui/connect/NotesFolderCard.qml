import QtQuick
import QtQuick.Layouts
import Tavrik.Design
import Tavrik.Connect

// The "Notes folder" card: where the Markdown notes go, writing them now,
// stopping, and the last outcome (a danger notice when notes failed).
Item {
    id: root

    required property NotesFolderCardModel model

    implicitWidth: 520
    implicitHeight: card.implicitHeight

    DSGroup {
        id: card

        anchors.left: parent.left
        anchors.right: parent.right
        label: "Notes folder"

        ConnectNote {
            text: "Daily digests and meeting summaries as Markdown files in a folder you choose: an Obsidian vault, a notes folder, a repository. Tavrik writes them into a “Tavrik” subfolder whenever a digest or a summary is made. The files are plain, unencrypted copies."
        }

        DSDivider {}

        RowLayout {
            Layout.fillWidth: true
            spacing: DS.spaceM

            DSRowTile {
                Layout.alignment: Qt.AlignVCenter
                symbol: "folder"
                tint: DS.textSecondary
            }
            Text {
                objectName: "folderText"
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
                text: root.model.folderText
                font: root.model.hasFolder ? DS.font(DS.Mono) : DS.font(DS.Body)
                color: root.model.hasFolder ? DS.text : DS.textSecondary
                elide: Text.ElideMiddle
                maximumLineCount: 1
                textFormat: Text.PlainText
            }
            DSButton {
                objectName: "writeButton"
                Layout.alignment: Qt.AlignVCenter
                visible: root.model.hasFolder && root.model.canWrite
                text: root.model.writeButtonText
                enabled: !root.model.syncing
                variant: DSButtonStyle.Secondary
                size: DSButtonStyle.Small
                onClicked: root.model.writeNow()
            }
            DSButton {
                objectName: "stopButton"
                Layout.alignment: Qt.AlignVCenter
                visible: root.model.hasFolder && root.model.canStop
                text: "Stop"
                variant: DSButtonStyle.Quiet
                size: DSButtonStyle.Small
                onClicked: root.model.stop()
            }
            DSButton {
                objectName: "chooseButton"
                Layout.alignment: Qt.AlignVCenter
                visible: root.model.canChoose
                text: root.model.chooseButtonText
                variant: DSButtonStyle.Secondary
                size: DSButtonStyle.Small
                onClicked: root.model.chooseFolder()
            }
        }

        ConnectNote {
            objectName: "notesMessage"
            visible: root.model.message.length > 0 && !root.model.messageIsFailure
            text: root.model.message
        }
        DSNotice {
            objectName: "failureNotice"
            Layout.fillWidth: true
            visible: root.model.messageIsFailure
            tone: DSNotice.Danger
            title: "Some notes were not written."
            message: root.model.message
        }
    }
}
