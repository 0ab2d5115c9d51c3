import QtQuick
import QtQuick.Layouts
import Tavrik.Design
import Tavrik.Settings

// The "Storage" card: what the memory takes on disk, and the deletion of the
// last hour or of everything, each after a confirmation.
Item {
    id: root

    required property StorageUsageCardModel model
    property bool confirmLastHour: false
    property bool confirmEverything: false

    implicitWidth: 560
    implicitHeight: card.implicitHeight
    // Every time the card comes on screen.
    Component.onCompleted: if (visible) model.refresh()
    onVisibleChanged: if (visible) model.refresh()

    component UsageRow: RowLayout {
        property string label
        property string value
        property bool emphasised: false
        Layout.fillWidth: true

        Text {
            text: parent.label
            font: DS.font(parent.emphasised ? DS.BodyMedium : DS.Body)
            color: parent.emphasised ? DS.text : DS.textSecondary
            textFormat: Text.PlainText
        }
        Item {
            Layout.fillWidth: true
        }
        Text {
            objectName: "usageValue"
            text: parent.value
            font: DS.font(parent.emphasised ? DS.BodyStrong : DS.Body)
            color: DS.text
            textFormat: Text.PlainText
            Component.onCompleted: font.features = {
                "tnum": 1
            }
        }
    }

    SettingsCard {
        id: card

        anchors.left: parent.left
        anchors.right: parent.right
        title: "Storage"

        Text {
            objectName: "measuringText"
            visible: !root.model.measured
            text: "Measuring\u2026"
            font: DS.font(DS.Body)
            color: DS.textTertiary
            textFormat: Text.PlainText
        }
        ColumnLayout {
            visible: root.model.measured
            Layout.fillWidth: true
            spacing: DS.spaceS

            Repeater {
                model: root.model.rows

                UsageRow {
                    objectName: "usageRow"
                    required property var modelData
                    label: modelData.label
                    value: modelData.value
                }
            }
        }
        DSDivider {
            visible: root.model.measured
        }
        UsageRow {
            objectName: "totalRow"
            visible: root.model.measured
            label: "Total"
            value: root.model.totalText
            emphasised: true
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: DS.spaceM

            DSButton {
                objectName: "deleteLastHourButton"
                text: "Delete last hour"
                variant: DSButtonStyle.Danger
                size: DSButtonStyle.Small
                onClicked: root.confirmLastHour = true
            }
            DSButton {
                objectName: "deleteEverythingButton"
                text: "Delete everything"
                variant: DSButtonStyle.Danger
                size: DSButtonStyle.Small
                onClicked: root.confirmEverything = true
            }
            Item {
                Layout.fillWidth: true
            }
        }
        DSNotice {
            objectName: "resultNotice"
            visible: root.model.result.length > 0
            tone: root.model.failed ? DSNotice.Danger : DSNotice.Success
            title: root.model.result
        }
    }

    DSConfirmSheet {
        objectName: "confirmLastHourDialog"
        shown: root.confirmLastHour
        title: "Delete the last hour?"
        message: "Text and pictures from the last hour are removed, with the digest, Library blocks, skills and facts written from them. Pictures are stored in 5-minute files, so up to 5 extra minutes before the hour go with them."
        confirmText: "Delete last hour"
        onDismissed: root.confirmLastHour = false
        onConfirmed: root.model.deleteLastHour()
    }
    DSConfirmSheet {
        objectName: "confirmEverythingDialog"
        shown: root.confirmEverything
        title: "Delete everything Tavrik remembers?"
        message: "All text and pictures, meetings and their audio, screen recordings, digests, what Tavrik learned, skills, custom tools, indexed documents, seen errors and open loops are removed. Agents and shared links stay. This cannot be undone."
        confirmText: "Delete everything"
        onDismissed: root.confirmEverything = false
        onConfirmed: root.model.deleteEverything()
    }
}
