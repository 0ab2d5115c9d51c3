import QtQuick
import QtQuick.Controls as C
import QtQuick.Layouts
import Tavrik.Design
import Tavrik.Pages

// The Days tab: the window's four figures, the hours with a capture on each
// of the fourteen days (a used hour opens Rewind at its middle), the day
// reports, and the buttons that write today's report or rewrite yesterday's.
ColumnLayout {
    id: tab

    required property LifeModel model
    required property LifePageModel page

    readonly property var rows: page.hourRows(model.captureDays)
    readonly property int peak: page.hourPeak(model.captureDays)
    readonly property bool canWrite: !model.writingDigest && model.totalMoments > 0

    spacing: 0

    RowLayout {
        objectName: "totalsRow"
        Layout.topMargin: DS.spaceM
        Layout.fillWidth: true
        spacing: DS.spaceHuge

        Repeater {
            model: tab.page.totals(tab.model.trackedDays, tab.model.totalMoments, tab.model.averageCaptureSeconds, tab.model.totalMeetings)

            ColumnLayout {
                required property var modelData
                objectName: "totalFigure"
                Layout.alignment: Qt.AlignTop
                spacing: DS.spaceXXS
                Accessible.role: Accessible.StaticText
                Accessible.name: modelData.value + " " + modelData.label

                Text {
                    objectName: "totalValue"
                    text: modelData.value
                    font: DS.font(DS.Heading)
                    color: DS.text
                    maximumLineCount: 1
                    textFormat: Text.PlainText
                    Component.onCompleted: font.features = {
                        "tnum": 1
                    }
                }
                Text {
                    text: modelData.label
                    font: DS.font(DS.Caption)
                    color: DS.textTertiary
                    maximumLineCount: 1
                    textFormat: Text.PlainText
                }
            }
        }
        Item {
            Layout.fillWidth: true
        }
    }

    ColumnLayout {
        objectName: "hoursGrid"
        Layout.topMargin: DS.spaceHuge
        Layout.fillWidth: true
        spacing: DS.spaceXS

        DSSectionHeader {
            title: "Hours with a capture"

            Text {
                text: "14 days \u00B7 24 h"
                font: DS.font(DS.Caption)
                color: DS.textTertiary
                textFormat: Text.PlainText
                Component.onCompleted: font.features = {
                    "tnum": 1
                }
            }
        }
        Item {
            Layout.preferredHeight: DS.spaceM - DS.spaceXS
        }
        Repeater {
            model: tab.rows

            RowLayout {
                required property var modelData
                objectName: "hourRow"
                Layout.fillWidth: true
                spacing: DS.spaceL

                Text {
                    objectName: "hourRowDay"
                    Layout.preferredWidth: 92
                    text: modelData.label
                    font: DS.font(DS.Caption)
                    color: DS.textTertiary
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                    Component.onCompleted: font.features = {
                        "tnum": 1
                    }
                }
                HourCells {
                    id: cells
                    objectName: "hourCells"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 16
                    hours: modelData.hours
                    peak: tab.peak
                    fillColor: DS.accent
                    emptyColor: DS.sunken
                    C.ToolTip.text: tooltip
                    C.ToolTip.visible: tooltip.length > 0
                    C.ToolTip.delay: 600
                    onHourClicked: hour => tab.page.openHour(modelData.day, hour)
                }
                Text {
                    objectName: "hourRowTotal"
                    Layout.preferredWidth: 48
                    horizontalAlignment: Text.AlignRight
                    text: modelData.total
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
            objectName: "hourAxis"
            Layout.topMargin: DS.spaceXXS - DS.spaceXS
            Layout.fillWidth: true
            spacing: DS.spaceL

            Item {
                Layout.preferredWidth: 92
            }
            Row {
                id: axis
                Layout.fillWidth: true

                Repeater {
                    model: ["00", "06", "12", "18"]

                    Text {
                        required property string modelData
                        width: axis.width / 4
                        text: modelData
                        font: DS.font(DS.Micro)
                        color: DS.textTertiary
                        textFormat: Text.PlainText
                        Component.onCompleted: font.features = {
                            "tnum": 1
                        }
                    }
                }
            }
            Item {
                Layout.preferredWidth: 48
            }
        }
    }

    DSSectionHeader {
        objectName: "dayReportsHeader"
        visible: tab.model.digests.length > 0
        Layout.topMargin: DS.spaceHuge
        Layout.bottomMargin: DS.spaceXS
        title: "Day reports"
    }
    Repeater {
        model: tab.page.digestRows(tab.model.digests)

        DigestRow {
            required property var modelData
            objectName: "digestRow"
            Layout.fillWidth: true
            digest: modelData
        }
    }

    Row {
        objectName: "writeButtons"
        Layout.topMargin: DS.spaceL
        spacing: DS.spaceM

        DSButton {
            objectName: "writeTodayButton"
            text: tab.model.writingDigest ? "Writing\u2026" : "Write today's report"
            variant: DSButtonStyle.Quiet
            size: DSButtonStyle.Small
            enabled: tab.canWrite
            onClicked: tab.model.writeDigest(tab.page.todayStart())
        }
        DSButton {
            objectName: "rewriteYesterdayButton"
            text: "Rewrite yesterday's"
            variant: DSButtonStyle.Quiet
            size: DSButtonStyle.Small
            enabled: tab.canWrite
            onClicked: tab.model.writeDigest(tab.page.yesterdayStart())
        }
    }
}
