import QtQuick
import QtQuick.Layouts
import Tavrik.Design
import Tavrik.Settings

// The "Time report" card: the apps with the most screen time of the chosen
// period, with bars and a total, and the export of the per-day totals.
Item {
    id: root

    required property TimeReportCardModel model

    implicitWidth: 560
    implicitHeight: card.implicitHeight
    // Every time the card comes on screen.
    Component.onCompleted: if (visible) model.load()
    onVisibleChanged: if (visible) model.load()

    SettingsCard {
        id: card

        anchors.left: parent.left
        anchors.right: parent.right
        title: "Time report"

        DSSettingRow {
            title: "Where the time went"
            detail: "From what was on screen. Apps that were merely open earn nothing; a static screen earns at most 90 s per moment."

            PeriodPicker {
                report: root.model
                offersMonth: true
            }
        }
        DSDivider {}
        SettingsNote {
            objectName: "timeNote"
            visible: !root.model.hasReport || root.model.rows.length === 0
            text: root.model.hasReport ? "Nothing recorded in this period." : "Counting…"
        }
        Repeater {
            model: root.model.hasReport ? root.model.rows : []

            RowLayout {
                objectName: "appRow"
                required property var modelData
                Layout.fillWidth: true
                spacing: DS.spaceM

                Image {
                    Layout.preferredWidth: 16
                    Layout.preferredHeight: 16
                    sourceSize: Qt.size(32, 32)
                    source: "image://appicon/" + encodeURIComponent(modelData.bundleID)
                }
                Text {
                    Layout.preferredWidth: 140
                    text: modelData.appName
                    font: DS.font(DS.BodyMedium)
                    color: DS.text
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    textFormat: Text.PlainText
                }
                Item {
                    Layout.fillWidth: true
                    implicitHeight: 16

                    Rectangle {
                        objectName: "appBar"
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.max(3, parent.width * modelData.fraction)
                        height: 10
                        radius: DS.radiusTiny
                        color: DS.tints[DS.tintIndex(modelData.bundleID)]
                    }
                }
                Text {
                    Layout.preferredWidth: 80
                    horizontalAlignment: Text.AlignRight
                    text: modelData.duration
                    font: DS.font(DS.Caption)
                    color: DS.textTertiary
                    textFormat: Text.PlainText
                    Component.onCompleted: font.features = {
                        "tnum": 1
                    }
                }
            }
        }
        RowLayout {
            visible: root.model.hasReport && root.model.rows.length > 0
            Layout.fillWidth: true

            Text {
                objectName: "totalText"
                text: root.model.totalText
                font: DS.font(DS.BodyStrong)
                color: DS.text
                textFormat: Text.PlainText
                Component.onCompleted: font.features = {
                    "tnum": 1
                }
            }
            Item {
                Layout.fillWidth: true
            }
            DSButton {
                objectName: "exportButton"
                text: "Export CSV…"
                variant: DSButtonStyle.Secondary
                size: DSButtonStyle.Small
                onClicked: root.model.exportCSV()
            }
        }
        DSNotice {
            objectName: "saveFailedNotice"
            visible: root.model.saveError.length > 0
            tone: DSNotice.Danger
            title: "The file could not be saved."
            message: root.model.saveError
        }
    }
}
