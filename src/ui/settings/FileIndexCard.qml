import QtQuick
import QtQuick.Layouts
import Tavrik.Design
import Tavrik.Settings

// The files page: the folders whose documents are read, with the indexer's
// progress, and what has been read so far, with its forgetting.
Item {
    id: root

    required property FileIndexCardModel model
    property bool confirmForget: false

    implicitWidth: 560
    implicitHeight: column.implicitHeight
    // Every time the cards come on screen.
    Component.onCompleted: if (visible) model.loadStats()
    onVisibleChanged: if (visible) model.loadStats()

    ColumnLayout {
        id: column

        anchors.left: parent.left
        anchors.right: parent.right
        spacing: DS.spaceXXL

        SettingsCard {
            title: "Folders"

            SettingsNote {
                text: "Tavrik reads the text of documents in these folders (PDF, Word, PowerPoint, Excel, RTF, Markdown, plain text) so search, Chat and your AI tools can find them. Text goes into the encrypted database, secrets are blacked out, nothing leaves this computer. Hidden files, app folders like node_modules and files whose name mentions a password are skipped."
            }
            DSDivider {
                visible: root.model.folders.length === 0
            }
            Text {
                objectName: "noFoldersText"
                visible: root.model.folders.length === 0
                text: "No folders yet. Nothing is read until you add one."
                font: DS.font(DS.Body)
                color: DS.textTertiary
                textFormat: Text.PlainText
            }
            Repeater {
                model: root.model.folders

                ColumnLayout {
                    objectName: "folderRow"
                    required property var modelData
                    Layout.fillWidth: true
                    spacing: DS.spaceL

                    DSDivider {}
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: DS.spaceL

                        DSIcon {
                            symbol: "folder"
                            size: 20
                            color: DS.accent
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 1

                            Text {
                                objectName: "folderName"
                                Layout.fillWidth: true
                                text: modelData.name
                                font: DS.font(DS.BodyMedium)
                                color: DS.text
                                elide: Text.ElideRight
                                textFormat: Text.PlainText
                            }
                            Text {
                                objectName: "folderPath"
                                Layout.fillWidth: true
                                text: modelData.shownPath
                                font: DS.font(DS.Mono)
                                color: DS.textSecondary
                                elide: Text.ElideMiddle
                                maximumLineCount: 1
                                textFormat: Text.PlainText
                            }
                        }
                        DSButton {
                            objectName: "showFolderButton"
                            text: "Show"
                            variant: DSButtonStyle.Quiet
                            size: DSButtonStyle.Small
                            onClicked: root.model.reveal(modelData.path)
                        }
                        DSButton {
                            objectName: "removeFolderButton"
                            text: "Remove"
                            variant: DSButtonStyle.Quiet
                            size: DSButtonStyle.Small
                            onClicked: root.model.removeFolder(modelData.path)
                        }
                    }
                }
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: DS.spaceM

                DSButton {
                    objectName: "addFolderButton"
                    text: "Add folder\u2026"
                    variant: DSButtonStyle.Primary
                    size: DSButtonStyle.Small
                    onClicked: root.model.addFolders()
                }
                DSButton {
                    objectName: "checkNowButton"
                    text: "Check now"
                    variant: DSButtonStyle.Secondary
                    size: DSButtonStyle.Small
                    enabled: root.model.canCheck
                    onClicked: root.model.checkNow()
                }
                Item {
                    Layout.fillWidth: true
                }
                RowLayout {
                    spacing: DS.spaceS
                    visible: root.model.statusText.length > 0

                    DSSpinner {
                        objectName: "indexSpinner"
                        size: 14
                        symbol: "arrow.clockwise"
                        symbolSize: 12
                        color: DS.textSecondary
                        visible: root.model.running
                    }
                    Text {
                        objectName: "indexStatus"
                        text: root.model.statusText
                        font: DS.font(DS.Caption)
                        color: DS.textTertiary
                        textFormat: Text.PlainText
                        Component.onCompleted: font.features = {
                            "tnum": 1
                        }
                    }
                }
            }
        }
        SettingsCard {
            title: "What Tavrik has read"

            DSSettingRow {
                objectName: "statsRow"
                title: root.model.filesText
                detail: root.model.detailText

                DSButton {
                    objectName: "forgetButton"
                    text: "Forget all files"
                    variant: DSButtonStyle.Danger
                    size: DSButtonStyle.Small
                    enabled: root.model.canForget
                    onClicked: root.confirmForget = true
                }
            }
            DSDivider {}
            SettingsNote {
                text: "Files are read again when they change and forgotten when they are deleted or their folder is removed. Checked once an hour. Search finds them next to your moments; Show in Rewind reveals them in the file manager."
            }
        }
    }

    DSConfirmSheet {
        objectName: "confirmForgetDialog"
        shown: root.confirmForget
        title: "Forget every indexed file?"
        message: "The folders are removed too, so nothing is read again. Your files themselves are not touched."
        confirmText: "Forget and stop reading"
        onDismissed: root.confirmForget = false
        onConfirmed: root.model.forgetAll()
    }
}
