import QtQuick
import QtQuick.Layouts
import Tavrik.Design
import Tavrik.Connect

// The "Command line" card: what the tavrik command does, whether it is on
// the command path, the install and copy buttons, and the last outcome.
Item {
    id: root

    required property CommandLineCardModel model

    implicitWidth: 520
    implicitHeight: card.implicitHeight

    DSGroup {
        id: card

        anchors.left: parent.left
        anchors.right: parent.right
        label: root.model.title

        ConnectNote {
            text: root.model.note
        }

        DSSettingRow {
            title: root.model.rowTitle
            detail: root.model.detail

            RowLayout {
                spacing: DS.spaceS

                DSBadge {
                    objectName: "installedBadge"
                    Layout.alignment: Qt.AlignVCenter
                    visible: root.model.installed
                    text: "Installed"
                    tone: DSBadge.Success
                }
                Text {
                    objectName: "installedPath"
                    Layout.alignment: Qt.AlignVCenter
                    visible: root.model.installed
                    text: root.model.installedPath
                    font: DS.font(DS.Mono)
                    color: DS.textSecondary
                    textFormat: Text.PlainText
                }
                DSButton {
                    objectName: "installButton"
                    Layout.alignment: Qt.AlignVCenter
                    text: root.model.installLabel
                    enabled: !root.model.installing
                    variant: DSButtonStyle.Secondary
                    size: DSButtonStyle.Small
                    onClicked: root.model.install()
                }
                DSButton {
                    objectName: "copyCommandButton"
                    Layout.alignment: Qt.AlignVCenter
                    visible: root.model.canCopy
                    text: "Copy command"
                    variant: DSButtonStyle.Quiet
                    size: DSButtonStyle.Small
                    onClicked: root.model.copyCommand()
                }
            }
        }

        DSSettingRow {
            objectName: "localAPIRow"
            visible: root.model.hasAPISwitch
            title: root.model.apiTitle
            detail: root.model.apiDetail

            TavrikSwitch {
                objectName: "localAPISwitch"
                text: root.model.apiTitle
                checked: root.model.apiEnabled
                onToggled: root.model.setAPIEnabled(checked)
            }
        }

        ConnectNote {
            objectName: "commandMessage"
            visible: root.model.message.length > 0
            text: root.model.message
        }
    }
}
