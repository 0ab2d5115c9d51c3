import QtQuick
import QtQuick.Layouts
import Tavrik.Design
import Tavrik.Settings

// The "Focus" card: deep work, the longest stretch and app switches, the
// longest deep-work stretches with a way into Rewind, and the quick checks.
Item {
    id: root

    required property FocusReportCardModel model

    implicitWidth: 560
    implicitHeight: card.implicitHeight
    Component.onCompleted: if (visible) model.load()
    onVisibleChanged: if (visible) model.load()

    SettingsCard {
        id: card

        anchors.left: parent.left
        anchors.right: parent.right
        title: "Focus"

        DSSettingRow {
            title: "Uninterrupted stretches"
            detail: "Time in one app, from what was on screen. A glance elsewhere under 45 s does not count as leaving."

            PeriodPicker {
                report: root.model
            }
        }
        DSDivider {}
        SettingsNote {
            objectName: "focusNote"
            visible: !root.model.hasReport || root.model.isEmpty
            text: root.model.hasReport ? "Nothing recorded in this period." : "Counting…"
        }
        RowLayout {
            objectName: "figures"
            visible: root.model.hasReport && !root.model.isEmpty
            Layout.fillWidth: true
            spacing: DS.spaceXXL

            Repeater {
                model: root.model.figures

                ColumnLayout {
                    required property var modelData
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    Layout.alignment: Qt.AlignTop
                    spacing: DS.spaceXXS

                    Text {
                        objectName: "figureValue"
                        text: modelData.value
                        font: DS.font(DS.Heading)
                        color: DS.text
                        textFormat: Text.PlainText
                        Component.onCompleted: font.features = {
                            "tnum": 1
                        }
                    }
                    Text {
                        objectName: "figureLabel"
                        Layout.fillWidth: true
                        text: modelData.label
                        font: DS.font(DS.Caption)
                        color: DS.textTertiary
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                    }
                }
            }
        }
        Repeater {
            model: root.model.hasReport ? root.model.deepRows : []

            ColumnLayout {
                required property var modelData
                required property int index
                Layout.fillWidth: true
                spacing: DS.spaceL

                DSDivider {}
                RowLayout {
                    objectName: "deepRow"
                    Layout.fillWidth: true
                    spacing: DS.spaceM

                    Image {
                        Layout.preferredWidth: 16
                        Layout.preferredHeight: 16
                        sourceSize: Qt.size(32, 32)
                        source: "image://appicon/" + encodeURIComponent(modelData.bundleID)
                    }
                    Text {
                        text: modelData.appName
                        font: DS.font(DS.BodyMedium)
                        color: DS.text
                        maximumLineCount: 1
                        elide: Text.ElideRight
                        textFormat: Text.PlainText
                        Layout.fillWidth: true
                    }
                    Text {
                        objectName: "deepWhen"
                        text: modelData.when
                        font: DS.font(DS.Caption)
                        color: DS.textTertiary
                        textFormat: Text.PlainText
                        Component.onCompleted: font.features = {
                            "tnum": 1
                        }
                    }
                    Text {
                        text: modelData.duration
                        font: DS.font(DS.Caption)
                        color: DS.textTertiary
                        textFormat: Text.PlainText
                        Component.onCompleted: font.features = {
                            "tnum": 1
                        }
                    }
                    DSButton {
                        objectName: "rewindButton"
                        text: "Rewind"
                        variant: DSButtonStyle.Quiet
                        size: DSButtonStyle.Small
                        onClicked: root.model.openRewind(index)
                    }
                }
            }
        }
        DSDivider {
            visible: quickChecks.visible
        }
        SettingsNote {
            id: quickChecks
            objectName: "quickChecks"
            visible: root.model.hasReport && !root.model.isEmpty && text.length > 0
            text: root.model.quickChecks
        }
    }
}
