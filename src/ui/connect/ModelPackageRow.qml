import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Templates as T
import Tavrik.Design
import Tavrik.Connect

// One downloadable model: what it is, its size and licence, and the controls
// its status allows; a bar while it downloads, a notice when it failed, and
// the terms to agree to before a download or an import.
ColumnLayout {
    id: root

    required property ModelPackageRowModel model
    readonly property int status: model.state

    spacing: DS.spaceS
    Layout.fillWidth: true

    RowLayout {
        Layout.fillWidth: true
        spacing: DS.spaceL

        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: 1

            DSText {
                Layout.fillWidth: true
                role: DS.BodyMedium
                text: root.model.title
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
            }
            DSText {
                Layout.fillWidth: true
                role: DS.Small
                text: root.model.detail
                color: DS.textSecondary
                lineHeight: font.pixelSize + 1 + 3
                lineHeightMode: Text.FixedHeight
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
            }
            Row {
                spacing: DS.spaceXS

                DSText {
                    objectName: "packageSize"
                    role: DS.Caption
                    text: root.model.sizeText
                    color: DS.textTertiary
                    Component.onCompleted: font.features = {
                        "tnum": 1
                    }
                    textFormat: Text.PlainText
                }
                T.AbstractButton {
                    id: licenseButton
                    objectName: "licenseButton"
                    enabled: root.model.canOpenLicense
                    padding: 0
                    implicitWidth: licenseText.implicitWidth
                    implicitHeight: licenseText.implicitHeight
                    text: root.model.license
                    Accessible.name: text
                    hoverEnabled: true
                    ToolTip.visible: hovered
                    ToolTip.text: "Read the license"
                    onClicked: root.model.openLicense()
                    contentItem: DSText {
                        id: licenseText
                        role: DS.Caption
                        text: licenseButton.text
                        color: DS.accentText
                        textFormat: Text.PlainText
                    }
                }
            }
        }

        Row {
            Layout.alignment: Qt.AlignVCenter
            spacing: DS.spaceS

            DSButton {
                objectName: "cancelButton"
                visible: root.status === ModelPackageRowModel.Downloading
                text: "Cancel"
                variant: DSButtonStyle.Secondary
                size: DSButtonStyle.Small
                onClicked: root.model.cancel()
            }
            DSButton {
                objectName: "importButton"
                visible: root.model.canImport && (root.status === ModelPackageRowModel.NotInstalled
                                                  || root.status === ModelPackageRowModel.Failed)
                enabled: root.model.canStart
                text: "Import file\u2026"
                variant: DSButtonStyle.Quiet
                size: DSButtonStyle.Small
                onClicked: root.model.importFile()
            }
            DSButton {
                objectName: "downloadButton"
                visible: root.status === ModelPackageRowModel.NotInstalled || root.status === ModelPackageRowModel.Failed
                enabled: root.model.canStart
                text: "Download"
                variant: DSButtonStyle.Secondary
                size: DSButtonStyle.Small
                onClicked: root.model.download()
            }
            Row {
                objectName: "checkingIndicator"
                visible: root.status === ModelPackageRowModel.Verifying
                spacing: DS.spaceS
                DSSpinner {
                    anchors.verticalCenter: parent.verticalCenter
                    size: 14
                }
                DSText {
                    anchors.verticalCenter: parent.verticalCenter
                    role: DS.Small
                    text: "Checking\u2026"
                    color: DS.textSecondary
                }
            }
            DSBadge {
                objectName: "installedBadge"
                anchors.verticalCenter: parent.verticalCenter
                visible: root.status === ModelPackageRowModel.Installed
                text: "Installed"
                tone: DSBadge.Success
            }
            DSButton {
                objectName: "removeButton"
                visible: root.status === ModelPackageRowModel.Installed
                text: "Remove"
                variant: DSButtonStyle.Quiet
                size: DSButtonStyle.Small
                onClicked: root.model.remove()
            }
        }
    }

    // Why Download and Import cannot run yet.
    DSText {
        objectName: "unavailableReason"
        visible: root.model.unavailableReason.length > 0
                 && (root.status === ModelPackageRowModel.NotInstalled || root.status === ModelPackageRowModel.Failed)
        Layout.fillWidth: true
        role: DS.Small
        text: root.model.unavailableReason
        color: DS.textSecondary
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
    }

    // The bar and the sizes while downloading.
    Rectangle {
        objectName: "progressBar"
        visible: root.status === ModelPackageRowModel.Downloading
        Layout.fillWidth: true
        implicitHeight: 4
        radius: 2
        color: DS.sunken

        Rectangle {
            width: parent.width * root.model.progress
            height: parent.height
            radius: parent.radius
            color: DS.accent
        }
    }
    DSText {
        objectName: "progressText"
        visible: root.status === ModelPackageRowModel.Downloading
        role: DS.Caption
        text: root.model.progressText
        color: DS.textTertiary
        Component.onCompleted: font.features = {
            "tnum": 1
        }
        textFormat: Text.PlainText
    }

    DSNotice {
        objectName: "installFailedNotice"
        visible: root.status === ModelPackageRowModel.Failed
        tone: DSNotice.Danger
        title: "The model could not be installed."
        message: root.model.failure
    }
    // The transport's own words, for whoever looks into it.
    DSText {
        objectName: "failureDetail"
        visible: root.status === ModelPackageRowModel.Failed && root.model.failureDetail.length > 0
        Layout.fillWidth: true
        role: DS.Caption
        text: root.model.failureDetail
        color: DS.textTertiary
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
    }
    DSNotice {
        objectName: "removeFailedNotice"
        visible: root.model.removeFailure.length > 0
        tone: DSNotice.Danger
        title: "The model could not be removed."
        message: root.model.removeFailure
    }

    TermsDialog {
        model: root.model
    }
}
