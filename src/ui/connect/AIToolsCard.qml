import QtQuick
import QtQuick.Layouts
import Tavrik.Design
import Tavrik.Connect

// The "AI tools" card of the Connect page: the warning, one row per AI tool,
// the bridge path for any other client, the last outcome and whether the
// local API listens. The registrations are read again whenever it is shown.
Item {
    id: root

    required property AIToolsCardModel model

    implicitWidth: 520
    implicitHeight: card.implicitHeight
    Component.onCompleted: model.refresh()
    onVisibleChanged: if (visible) model.refresh()

    DSGroup {
        id: card

        anchors.left: parent.left
        anchors.right: parent.right
        label: root.model.title

        DSNotice {
            tone: DSNotice.Warning
            title: root.model.warningTitle
            message: root.model.warningMessage
        }

        Repeater {
            model: root.model.rows

            ColumnLayout {
                id: entry
                required property int index
                required property string title
                required property string symbol
                required property string subtitle
                required property bool connected
                required property string buttonLabel

                objectName: "toolRow"
                Layout.fillWidth: true
                spacing: DS.spaceL

                DSDivider {
                    visible: entry.index > 0
                }
                ConnectToolRow {
                    symbol: entry.symbol
                    title: entry.title
                    subtitle: entry.subtitle
                    connected: entry.connected
                    buttonLabel: entry.buttonLabel
                    buttonEnabled: !root.model.busy
                    onClicked: root.model.toggle(entry.index)
                }
            }
        }

        DSDivider {
            visible: root.model.canCopy
        }
        ConnectToolRow {
            visible: root.model.canCopy
            symbol: "puzzlepiece.extension"
            title: root.model.otherTitle
            subtitle: root.model.otherSubtitle
            buttonLabel: root.model.copyLabel
            buttonVariant: DSButtonStyle.Quiet
            onClicked: root.model.copyBridgePath()
        }

        ConnectNote {
            objectName: "toolsMessage"
            visible: root.model.message.length > 0
            text: root.model.message
        }
        DSSelectableText {
            objectName: "toolsCommand"
            visible: root.model.command.length > 0
            Layout.fillWidth: true
            text: root.model.command
            font: DS.font(DS.Mono)
        }

        DSDivider {}
        RowLayout {
            Layout.fillWidth: true
            spacing: DS.spaceS

            DSBadge {
                objectName: "listeningBadge"
                visible: root.model.listening
                text: "Listening"
                tone: DSBadge.Success
            }
            Text {
                objectName: "apiStatus"
                text: root.model.listening ? root.model.address : root.model.statusText
                font: root.model.listening ? DS.font(DS.Mono) : DS.font(DS.Small)
                color: DS.textSecondary
                textFormat: Text.PlainText
            }
            Item {
                Layout.fillWidth: true
            }
            DSButton {
                objectName: "turnOffButton"
                visible: root.model.showsTurnOff
                text: "Turn off"
                variant: DSButtonStyle.Quiet
                size: DSButtonStyle.Small
                onClicked: root.model.turnOff()
            }
        }
    }
}
