import QtQuick
import QtQuick.Window
import QtQuick.Layouts
import Tavrik.Design
import Tavrik.Sharing

// The settings' "Library" card: where uploads are kept, the account with the
// actions that link or unlink it, then every item uploaded from this
// computer with copy, open and remove. The rows are read again whenever the
// card comes on screen.
Item {
    id: root

    required property SharedLinksCardModel model

    // The page gives the card its width; this is only its width on its own.
    implicitWidth: 520
    implicitHeight: card.implicitHeight
    // Read again whenever the card comes on screen: shown on its page, or
    // its window shown again.
    readonly property bool onScreen: visible && Window.window !== null && Window.window.visible
    onOnScreenChanged: if (onScreen) model.load()

    DSGroup {
        id: card

        anchors.left: parent.left
        anchors.right: parent.right
        label: "Library"

        DSText {
            objectName: "libraryExplanation"
            Layout.fillWidth: true
            visible: root.model.setUp
            role: DS.Small
            text: root.model.explanation
            color: DS.textSecondary
            wrapMode: Text.Wrap
            lineHeight: font.pixelSize + 3 + 1
            lineHeightMode: Text.FixedHeight
            textFormat: Text.PlainText
        }
        DSNotice {
            objectName: "notSetUpNotice"
            visible: !root.model.setUp
            tone: DSNotice.Info
            title: root.model.notSetUpText
        }
        // Tavrik comes with no sharing service: the person names theirs.
        GridLayout {
            objectName: "setUpForm"
            visible: root.model.canSetUp
            Layout.fillWidth: true
            columns: 2
            columnSpacing: DS.spaceL
            rowSpacing: DS.spaceM

            DSText {
                role: DS.Small
                text: "Library site"
                color: DS.textSecondary
                textFormat: Text.PlainText
            }
            TavrikField {
                id: siteField
                objectName: "siteField"
                Layout.fillWidth: true
                placeholderText: "https://library.example.org"
                Accessible.name: "Library site"
            }
            DSText {
                role: DS.Small
                text: "Upload host"
                color: DS.textSecondary
                textFormat: Text.PlainText
            }
            TavrikField {
                id: uploadField
                objectName: "uploadHostField"
                Layout.fillWidth: true
                placeholderText: "uploads.example.org"
                Accessible.name: "Upload host"
            }
            Item {
                Layout.preferredWidth: 1
            }
            RowLayout {
                spacing: DS.spaceL
                DSButton {
                    objectName: "setUpButton"
                    text: "Set up sharing"
                    variant: DSButtonStyle.Secondary
                    size: DSButtonStyle.Small
                    enabled: siteField.text.length > 0 && uploadField.text.length > 0
                    onClicked: root.model.setUpSharing(siteField.text, uploadField.text)
                }
                DSText {
                    objectName: "setUpProblem"
                    Layout.fillWidth: true
                    visible: root.model.setUpProblem.length > 0
                    role: DS.Small
                    text: root.model.setUpProblem
                    color: DS.danger
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                }
            }
        }
        RowLayout {
            objectName: "accountRow"
            Layout.fillWidth: true
            Layout.topMargin: DS.spaceXXS
            Layout.bottomMargin: DS.spaceXXS
            visible: root.model.setUp
            spacing: DS.spaceL

            DSRowTile {
                Layout.alignment: Qt.AlignVCenter
                symbol: root.model.linked ? "person.crop.circle.badge.checkmark" : "person.crop.circle"
                tint: root.model.linked ? DS.success : DS.textSecondary
            }
            ColumnLayout {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
                spacing: 1
                DSText {
                    objectName: "accountTitle"
                    Layout.fillWidth: true
                    role: DS.BodyMedium
                    text: root.model.accountTitle
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                }
                Row {
                    objectName: "codeLine"
                    visible: root.model.accountState === SharedLinksCardModel.Connecting && root.model.displayCode.length > 0
                    DSText {
                        role: DS.Small
                        text: "Approve code "
                        color: DS.textSecondary
                    }
                    DSText {
                        objectName: "approvalCode"
                        role: DS.Mono
                        text: root.model.displayCode
                        color: DS.textSecondary
                        textFormat: Text.PlainText
                    }
                    DSText {
                        role: DS.Small
                        text: " in your browser"
                        color: DS.textSecondary
                    }
                }
            }
            DSButton {
                objectName: "openLibraryButton"
                Layout.alignment: Qt.AlignVCenter
                visible: root.model.accountState === SharedLinksCardModel.Connected && root.model.canOpen
                text: "Open library"
                variant: DSButtonStyle.Quiet
                size: DSButtonStyle.Small
                onClicked: root.model.openLibrary()
            }
            DSButton {
                objectName: "disconnectButton"
                Layout.alignment: Qt.AlignVCenter
                visible: root.model.accountState === SharedLinksCardModel.Connected
                text: "Disconnect"
                variant: DSButtonStyle.Secondary
                size: DSButtonStyle.Small
                onClicked: root.model.disconnect()
            }
            DSSpinner {
                objectName: "connectingSpinner"
                Layout.alignment: Qt.AlignVCenter
                visible: root.model.accountState === SharedLinksCardModel.Connecting
                size: 14
            }
            DSButton {
                objectName: "cancelConnectButton"
                Layout.alignment: Qt.AlignVCenter
                visible: root.model.accountState === SharedLinksCardModel.Connecting
                text: "Cancel"
                variant: DSButtonStyle.Quiet
                size: DSButtonStyle.Small
                onClicked: root.model.cancelConnect()
            }
            DSButton {
                objectName: "connectButton"
                Layout.alignment: Qt.AlignVCenter
                visible: root.model.accountState === SharedLinksCardModel.NotConnected
                text: "Connect account"
                variant: DSButtonStyle.Primary
                size: DSButtonStyle.Small
                onClicked: root.model.connectAccount()
            }
        }
        DSNotice {
            objectName: "accountProblem"
            visible: root.model.accountProblem.length > 0
            tone: DSNotice.Danger
            title: "The account was not connected."
            message: root.model.accountProblem
        }
        DSText {
            objectName: "libraryEmpty"
            Layout.fillWidth: true
            visible: list.count === 0
            role: DS.Small
            text: root.model.emptyText
            color: DS.textSecondary
            wrapMode: Text.Wrap
            lineHeight: font.pixelSize + 3 + 1
            lineHeightMode: Text.FixedHeight
            textFormat: Text.PlainText
        }
        ColumnLayout {
            objectName: "linkList"
            Layout.fillWidth: true
            visible: list.count > 0
            spacing: 0

            Repeater {
                id: list
                model: root.model.links

                SharedLinkRow {
                    // The row's roles fill these by name.
                    required property string slug
                    required symbol
                    required title
                    required date
                    required last
                    required removing

                    objectName: "linkRow"
                    canCopy: root.model.canCopy
                    canOpen: root.model.canOpen
                    canRemove: root.model.canRemove
                    onCopy: root.model.copyLink(slug)
                    onOpen: root.model.open(slug)
                    onRemove: root.model.askRemove(slug)
                }
            }
        }
        DSNotice {
            objectName: "removalProblem"
            visible: root.model.problem.length > 0
            tone: DSNotice.Danger
            title: "The item was not removed."
            message: root.model.problem
        }
    }

    DSConfirmSheet {
        objectName: "confirmRemoveSheet"
        shown: root.model.confirming
        title: "Remove from your library?"
        message: root.model.confirmMessage
        confirmText: "Remove"
        // The sheet reports its closing before the choice: let the choice
        // take the item first, so dismissing then finds nothing to cancel.
        onDismissed: Qt.callLater(root.model.cancelRemove)
        onConfirmed: root.model.remove()
    }
}
