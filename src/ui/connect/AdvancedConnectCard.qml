import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrik.Design
import Tavrik.Connect

// The "Advanced" card, last on the Connect page: a disclosure row over the
// local API's address, token notice, routes, actions, start error and MCP
// tools.
Item {
    id: root

    required property AdvancedConnectCardModel model

    implicitWidth: 520
    implicitHeight: card.implicitHeight

    DSGroup {
        id: card

        anchors.left: parent.left
        anchors.right: parent.right
        label: root.model.title

        AbstractButton {
            objectName: "disclosureRow"
            Layout.fillWidth: true
            implicitHeight: disclosureContent.implicitHeight
            Accessible.name: root.model.disclosure
            onClicked: root.model.open = !root.model.open

            contentItem: RowLayout {
                id: disclosureContent
                spacing: DS.spaceS
                DSIcon {
                    symbol: root.model.open ? "chevron.down" : "chevron.right"
                    size: 11
                    color: DS.textTertiary
                }
                Text {
                    Layout.fillWidth: true
                    text: root.model.disclosure
                    font: DS.font(DS.BodyMedium)
                    color: DS.textSecondary
                    textFormat: Text.PlainText
                }
            }
            background: null
        }

        DSDivider {
            visible: root.model.open
        }
        ColumnLayout {
            objectName: "localAPIDetails"
            visible: root.model.open
            opacity: root.model.open ? 1 : 0
            Layout.fillWidth: true
            spacing: DS.spaceM

            Behavior on opacity {
                NumberAnimation {
                    duration: DS.standardDuration
                    easing.type: Easing.OutCubic
                }
            }

            Text {
                text: "Local API"
                font: DS.font(DS.BodyStrong)
                color: DS.text
                textFormat: Text.PlainText
            }
            DSNotice {
                tone: DSNotice.Warning
                title: root.model.warningTitle
                message: root.model.warningMessage
            }
            DSSelectableText {
                objectName: "apiAddress"
                Layout.fillWidth: true
                text: root.model.address
                font: DS.font(DS.Mono)
            }
            ConnectNote {
                text: root.model.routes
            }
            RowLayout {
                spacing: DS.spaceS
                DSButton {
                    objectName: "revealButton"
                    visible: root.model.canReveal
                    enabled: root.model.actionsEnabled
                    text: "Show api.json"
                    variant: DSButtonStyle.Secondary
                    size: DSButtonStyle.Small
                    onClicked: root.model.revealConfig()
                }
                DSButton {
                    objectName: "renewButton"
                    visible: root.model.canRenew
                    enabled: root.model.actionsEnabled
                    text: "New token"
                    variant: DSButtonStyle.Secondary
                    size: DSButtonStyle.Small
                    onClicked: root.model.renewToken()
                }
            }
            DSNotice {
                objectName: "apiError"
                visible: root.model.error.length > 0
                tone: DSNotice.Danger
                title: "The local API did not start."
                message: root.model.error
            }
            Text {
                Layout.fillWidth: true
                text: root.model.tools
                font: DS.font(DS.Caption)
                color: DS.textTertiary
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
            }
        }
        DSDivider {
            visible: consoleLoader.active
        }
        Loader {
            id: consoleLoader
            objectName: "sqlConsole"
            Layout.fillWidth: true
            active: root.model.console !== null
            sourceComponent: Component {
                SqlConsole {
                    model: root.model.console
                }
            }
        }
    }
}
