// The home window's page of everything heard: the header with Refresh, the
// audio memory switch, the search field and the two filters, then the runs
// newest first under a caption per day. Everything comes from the model; the
// page reloads it each time it is shown.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Templates as T
import Tavrik.Design
import Tavrik.Meetings.Audio

Rectangle {
    id: page

    required property AudioModel model

    color: DS.background
    Component.onCompleted: model.reload()
    onVisibleChanged: if (visible) model.reload()


    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ColumnLayout {
            Layout.fillWidth: true
            Layout.leftMargin: DS.spaceHuge
            Layout.rightMargin: DS.spaceHuge
            Layout.topMargin: DS.spaceHuge
            Layout.bottomMargin: DS.spaceXL
            spacing: DS.spaceXL

            // The header fills an item of this column rather than being one:
            // when the problem line below appears, this column lays out twice
            // in one pass, and a header row laid out by it kept the place of
            // its first, taller guess for Refresh, over the switch row.
            Item {
                Layout.fillWidth: true
                implicitHeight: header.implicitHeight

                DSPageHeader {
                    id: header
                    anchors.fill: parent
                    title: "Audio"
                    subtitle: "Everything Tavrik heard, in meetings and from audio memory, newest first."

                    DSButton {
                        objectName: "refreshButton"
                        text: "Refresh"
                        symbol: "arrow.clockwise"
                        variant: DSButtonStyle.Secondary
                        size: DSButtonStyle.Regular
                        onClicked: page.model.reload()
                    }
                }
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: DS.spaceM

                Text {
                    text: "Audio memory"
                    font: DS.font(DS.BodyMedium)
                    color: DS.text
                    textFormat: Text.PlainText
                }
                TavrikSwitch {
                    objectName: "audioMemorySwitch"
                    text: "Audio memory"
                    checked: page.model.audioMemory
                    enabled: page.model.audioMemoryProblem.length === 0
                    onToggled: page.model.audioMemory = checked
                    T.ToolTip.text: "Transcribe the microphone while Tavrik records the screen. Nothing is kept but the text."
                    T.ToolTip.visible: hovered
                    T.ToolTip.delay: 600
                }
                Row {
                    objectName: "recordingIndicator"
                    visible: page.model.meetingRecording
                    Layout.leftMargin: DS.spaceM
                    spacing: DS.spaceS
                    DSRecordingDot {
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Recording a meeting"
                        font: DS.font(DS.Small)
                        color: DS.textSecondary
                        textFormat: Text.PlainText
                    }
                }
                Item {
                    Layout.fillWidth: true
                }
                Text {
                    objectName: "languageNote"
                    text: page.model.languageNote
                    font: DS.font(DS.Caption)
                    color: DS.textTertiary
                    textFormat: Text.PlainText
                }
            }

            Text {
                objectName: "audioMemoryProblem"
                visible: text.length > 0
                Layout.fillWidth: true
                Layout.topMargin: -DS.spaceM
                text: page.model.audioMemoryProblem
                font: DS.font(DS.Small)
                color: DS.warning
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: DS.spaceM

                TavrikField {
                    objectName: "searchField"
                    Layout.fillWidth: true
                    placeholderText: "Search everything you and anyone else said"
                    text: page.model.query
                    onTextEdited: page.model.query = text
                }
                SegmentPicker {
                    objectName: "whoPicker"
                    items: [
                        {
                            "value": "all",
                            "title": "All"
                        },
                        {
                            "value": "you",
                            "title": "You"
                        },
                        {
                            "value": "others",
                            "title": "Others"
                        }
                    ]
                    selection: page.model.who
                    onSelect: value => page.model.who = value
                }
                SegmentPicker {
                    objectName: "periodPicker"
                    items: [
                        {
                            "value": "today",
                            "title": "Today"
                        },
                        {
                            "value": "week",
                            "title": "7 days"
                        },
                        {
                            "value": "all",
                            "title": "All dates"
                        }
                    ]
                    selection: page.model.period
                    onSelect: value => page.model.period = value
                }
            }
        }

        ListView {
            id: list
            objectName: "runList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: page.model.runs
            spacing: DS.spaceXL
            topMargin: DS.spaceXXXL
            bottomMargin: DS.spaceXXXL
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {
                policy: ScrollBar.AsNeeded
            }

            header: Item {
                width: list.width
                height: empty.visible ? empty.implicitHeight : 0
                DSEmptyState {
                    id: empty
                    objectName: "emptyState"
                    x: 32
                    width: parent.width - 64
                    visible: page.model.loaded && page.model.runs.length === 0
                    symbol: "waveform.and.mic"
                    title: page.model.emptyTitle
                    message: page.model.emptyMessage
                }
            }

            delegate: Column {
                id: entry
                required property var modelData
                required property int index

                objectName: "runEntry"
                x: 32
                width: list.width - 64

                Item {
                    width: 1
                    height: entry.modelData.dayGap ? 16 : 0
                }
                DSGroupLabel {
                    objectName: "dayCaption"
                    visible: entry.modelData.day.length > 0
                    width: parent.width
                    bottomPadding: DS.spaceS
                    text: entry.modelData.day
                }
                Row {
                    spacing: DS.spaceXL

                    FontMetrics {
                        id: timeMetrics
                        font: DS.font(DS.Caption)
                    }
                    Text {
                        objectName: "runTime"
                        width: 72
                        // Sits on the first baseline of the content column.
                        topPadding: Math.max(0, speaker.y + speaker.baselineOffset - timeMetrics.ascent)
                        text: entry.modelData.time
                        font: DS.font(DS.Caption)
                        color: DS.textTertiary
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        Component.onCompleted: font.features = {
                            "tnum": 1
                        }
                    }
                    Column {
                        width: Math.min(680, entry.width - 72 - 16)
                        spacing: DS.spaceXS

                        Row {
                            spacing: DS.spaceM
                            Text {
                                id: speaker
                                anchors.verticalCenter: parent.verticalCenter
                                text: entry.modelData.speaker
                                font: Qt.font({
                                    "family": DS.font(DS.Body).family,
                                    "pixelSize": 12,
                                    "weight": Font.DemiBold
                                })
                                color: DS.textSecondary
                                textFormat: Text.PlainText
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: entry.modelData.duration
                                font: DS.font(DS.Caption)
                                color: DS.textTertiary
                                textFormat: Text.PlainText
                                Component.onCompleted: font.features = {
                                    "tnum": 1
                                }
                            }
                            T.AbstractButton {
                                id: meetingButton
                                objectName: "meetingButton"
                                anchors.verticalCenter: parent.verticalCenter
                                hoverEnabled: true
                                padding: 0
                                text: entry.modelData.meeting
                                implicitWidth: meetingLabel.implicitWidth
                                implicitHeight: meetingLabel.implicitHeight
                                Accessible.name: text
                                T.ToolTip.text: "Open in Meetings"
                                T.ToolTip.visible: hovered
                                T.ToolTip.delay: 600
                                onClicked: page.model.openMeeting(entry.modelData.meetingID)
                                contentItem: Text {
                                    id: meetingLabel
                                    text: meetingButton.text
                                    font: DS.font(DS.Caption)
                                    color: DS.accent
                                    maximumLineCount: 1
                                    textFormat: Text.PlainText
                                }
                            }
                        }
                        Repeater {
                            model: entry.modelData.texts
                            DSSelectableText {
                                required property string modelData
                                objectName: "lineText"
                                width: parent.width
                                text: modelData
                            }
                        }
                    }
                }
            }
        }
    }
}
