import QtQuick
import QtQuick.Controls as C
import QtQuick.Layouts
import Tavrik.Design
import Tavrik.Sharing

// The upload-and-share panel of one item, as the meetings window and the
// screen recorder embed it: the part of the current situation, then the
// failure notice. The window's own controls (an "Include the transcript"
// switch) go in as children; they show while ready to upload and uploading.
ColumnLayout {
    id: root

    required property LibraryShareModel model
    default property alias options: optionsSlot.data

    spacing: DS.spaceL

    Component.onCompleted: root.model.appeared()

    // Sharing has no site on this computer: say so, and lead to where it is set up.
    ColumnLayout {
        objectName: "notSetUpPart"
        visible: root.model.part === LibraryShareModel.NotSetUp
        Layout.fillWidth: true
        spacing: DS.spaceM

        DSText {
            role: DS.Headline
            text: "Keep it in your library"
            textFormat: Text.PlainText
        }
        DSNotice {
            objectName: "notSetUpNotice"
            tone: DSNotice.Info
            title: root.model.notSetUpText
            message: root.model.canOpenSharingSettings ? "Name your sharing service in Settings → Connect → Library." : ""
        }
        DSButton {
            objectName: "openSharingSettingsButton"
            visible: root.model.canOpenSharingSettings
            text: "Open Settings"
            variant: DSButtonStyle.Secondary
            size: DSButtonStyle.Small
            onClicked: root.model.openSharingSettings()
        }
    }

    ColumnLayout {
        objectName: "notConnectedPart"
        visible: root.model.part === LibraryShareModel.NotConnected
        Layout.fillWidth: true
        spacing: DS.spaceM

        DSText {
            role: DS.Headline
            text: "Keep it in your library"
            textFormat: Text.PlainText
        }
        DSText {
            Layout.fillWidth: true
            role: DS.Body
            color: DS.textSecondary
            text: "Connect your Tavrik account once. Uploads are private: only you see them until you invite people or open a link. Your memories never leave this computer."
            lineHeight: font.pixelSize + 2 + 3
            lineHeightMode: Text.FixedHeight
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: DS.spaceXS
            spacing: DS.spaceM

            DSButton {
                objectName: "connectButton"
                visible: !root.model.connecting
                text: "Connect account"
                symbol: "person.crop.circle.badge.checkmark"
                variant: DSButtonStyle.Primary
                onClicked: root.model.connectAccount()
            }
            DSButton {
                objectName: "signUpButton"
                visible: !root.model.connecting && root.model.canSignUp
                text: "No account yet? Sign up"
                variant: DSButtonStyle.Quiet
                onClicked: root.model.signUp()
            }
            DSSpinner {
                visible: root.model.connecting
                Layout.alignment: Qt.AlignVCenter
            }
            ColumnLayout {
                visible: root.model.connecting
                Layout.fillWidth: true
                spacing: DS.spaceXXS
                DSText {
                    role: DS.BodyMedium
                    text: "Approve in your browser"
                    textFormat: Text.PlainText
                }
                DSText {
                    objectName: "codeText"
                    visible: text.length > 0
                    role: DS.Mono
                    color: DS.textSecondary
                    text: root.model.codeText
                    textFormat: Text.PlainText
                }
            }
            DSButton {
                objectName: "cancelConnectButton"
                visible: root.model.connecting
                text: "Cancel"
                variant: DSButtonStyle.Quiet
                size: DSButtonStyle.Small
                onClicked: root.model.cancelConnect()
            }
        }
        DSNotice {
            objectName: "accountProblemNotice"
            visible: root.model.accountProblem.length > 0
            tone: DSNotice.Danger
            title: "The account was not connected."
            message: root.model.accountProblem
        }
    }

    // Ready to upload, and uploading.
    ColumnLayout {
        objectName: "uploadPart"
        visible: root.model.part === LibraryShareModel.Upload
        Layout.fillWidth: true
        spacing: DS.spaceM

        DSText {
            role: DS.Headline
            text: "Upload to your library"
            textFormat: Text.PlainText
        }
        DSNotice {
            objectName: "uploadNotice"
            tone: DSNotice.Warning
            title: root.model.uploadNoticeTitle
            message: root.model.uploadNoticeMessage
        }
        ColumnLayout {
            id: optionsSlot
            objectName: "optionsSlot"
            visible: children.length > 0
            Layout.fillWidth: true
            spacing: DS.spaceM
        }
        DSButton {
            objectName: "uploadButton"
            visible: !root.model.uploading
            Layout.topMargin: DS.spaceXS
            text: "Upload privately"
            symbol: "lock.icloud"
            variant: DSButtonStyle.Primary
            onClicked: root.model.startUpload()
        }
        ColumnLayout {
            visible: root.model.uploading
            Layout.fillWidth: true
            spacing: DS.spaceS

            Rectangle {
                objectName: "progressBar"
                Layout.fillWidth: true
                implicitHeight: 4
                radius: height / 2
                color: DS.sunken
                Rectangle {
                    width: parent.width * Math.max(0, Math.min(1, root.model.progress))
                    height: parent.height
                    radius: parent.radius
                    color: DS.accent
                }
            }
            DSText {
                objectName: "progressText"
                role: DS.Caption
                color: DS.textTertiary
                text: root.model.progressText
                textFormat: Text.PlainText
                Component.onCompleted: font.features = {
                    "tnum": 1
                }
            }
        }
    }

    // Uploaded: who may see it, invitations, the link and removal.
    ColumnLayout {
        objectName: "uploadedPart"
        visible: root.model.part === LibraryShareModel.Uploaded
        Layout.fillWidth: true
        spacing: DS.spaceL

        RowLayout {
            Layout.fillWidth: true
            spacing: DS.spaceM
            DSText {
                Layout.fillWidth: true
                role: DS.Headline
                text: "Who can see this"
                textFormat: Text.PlainText
            }
            DSSpinner {
                objectName: "busySpinner"
                visible: root.model.busy
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: DS.spaceXXS
            Repeater {
                model: [
                    {
                        "symbol": "lock",
                        "title": "Only me",
                        "caption": "Nobody else can open it."
                    },
                    {
                        "symbol": "person.2",
                        "title": "People I invite",
                        "caption": "Each person gets a personal link by e-mail."
                    },
                    {
                        "symbol": "link",
                        "title": "Anyone with the link",
                        "caption": "Anyone who has the link can watch it."
                    }
                ]
                VisibilityRow {
                    required property int index
                    required property var modelData
                    objectName: "visibilityRow"
                    symbol: modelData.symbol
                    title: modelData.title
                    caption: modelData.caption
                    selected: root.model.visibility === index
                    enabled: !root.model.busy && root.model.itemLoaded
                    onClicked: root.model.choose(index)
                }
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: DS.spaceS

            DSText {
                role: DS.Small
                text: "Invite people by e-mail"
                textFormat: Text.PlainText
                Component.onCompleted: font.weight = Font.Medium
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: DS.spaceM
                TavrikField {
                    objectName: "emailsField"
                    Layout.fillWidth: true
                    placeholderText: "ada@example.com, grace@exam\u2026"
                    text: root.model.emails
                    onTextEdited: root.model.emails = text
                    onAccepted: root.model.sendInvites()
                }
                DSButton {
                    objectName: "sendButton"
                    text: "Send"
                    enabled: root.model.canSend
                    onClicked: root.model.sendInvites()
                }
            }
            TavrikField {
                objectName: "messageField"
                Layout.fillWidth: true
                placeholderText: "Add a note (optional)"
                text: root.model.message
                onTextEdited: root.model.message = text
            }
            Repeater {
                model: root.model.invites
                InviteRow {
                    required property var modelData
                    objectName: "inviteRow"
                    email: modelData.email
                    viewed: modelData.viewed
                    busy: root.model.busy
                    onRemove: root.model.removeInvite(email)
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: DS.spaceM
            DSButton {
                objectName: "copyButton"
                visible: root.model.canCopy
                text: root.model.copied ? "Copied" : "Copy link"
                symbol: root.model.copied ? "checkmark" : "link"
                size: DSButtonStyle.Small
                C.ToolTip.text: root.model.copyHelp
                C.ToolTip.visible: hovered
                C.ToolTip.delay: 600
                onClicked: root.model.copyLink()
            }
            DSButton {
                objectName: "openButton"
                visible: root.model.canOpen
                text: "Open in browser"
                variant: DSButtonStyle.Quiet
                size: DSButtonStyle.Small
                onClicked: root.model.openLink()
            }
            Item {
                Layout.fillWidth: true
            }
            DSButton {
                objectName: "removeButton"
                text: "Remove from library"
                variant: DSButtonStyle.Danger
                size: DSButtonStyle.Small
                enabled: !root.model.busy
                onClicked: root.model.askRemove()
            }
        }

        DSText {
            objectName: "visibilityCaption"
            Layout.fillWidth: true
            role: DS.Caption
            color: DS.textTertiary
            text: root.model.visibilityCaption
            lineHeight: font.pixelSize + 1 + 3
            lineHeightMode: Text.FixedHeight
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }
    }

    DSNotice {
        objectName: "problemNotice"
        visible: root.model.problem.length > 0
        tone: DSNotice.Danger
        title: root.model.problemTitle
        message: root.model.problem
    }

    DSConfirmSheet {
        shown: root.model.confirmRemove
        title: "Remove from your library?"
        message: root.model.removeMessage
        confirmText: "Remove"
        onConfirmed: root.model.removeItem()
        onDismissed: root.model.cancelRemove()
    }
}
