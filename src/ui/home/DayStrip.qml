import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrik.Design
import Tavrik.Home

// The day's activity, one bar per quarter of an hour; dragging across bars
// (or clicking one) chooses the stretch the next question is about.
// The caller passes the home model's slots, day and range and writes
// `rangeChosen` back into it.
Rectangle {
    id: strip
    property alias daySlots: stripState.daySlots
    property alias day: stripState.day
    property alias now: stripState.now
    property alias hasRange: stripState.hasRange
    property alias rangeStart: stripState.rangeStart
    property alias rangeEnd: stripState.rangeEnd
    signal rangeChosen(date lower, date upper)

    readonly property real slotWidth: stripState.slotWidth(area.width, stripState.count)
    readonly property real barAreaHeight: area.height - 18

    implicitHeight: column.implicitHeight + 24
    implicitWidth: 480
    radius: DS.radiusCard
    color: DS.surface
    border.width: 1
    border.color: DS.border

    DayStripState {
        id: stripState
        onRangeChosen: (lower, upper) => strip.rangeChosen(lower, upper)
    }

    function fill(kind) {
        switch (kind) {
        case "call": return DS.accent
        case "busy": return Qt.rgba(DS.accent.r, DS.accent.g, DS.accent.b, 0.55)
        case "light": return Qt.rgba(DS.accent.r, DS.accent.g, DS.accent.b, 0.25)
        default: return DS.sunken
        }
    }

    ColumnLayout {
        id: column
        x: 16
        y: 12
        width: strip.width - 32
        spacing: DS.spaceL

        RowLayout {
            Layout.fillWidth: true
            Text {
                objectName: "dayStripTitle"
                Layout.alignment: Qt.AlignBaseline
                text: stripState.dayTitle
                font: DS.font(DS.BodyStrong)
                color: DS.text
                textFormat: Text.PlainText
            }
            Item { Layout.fillWidth: true }
            Text {
                objectName: "dayStripHint"
                Layout.alignment: Qt.AlignBaseline
                text: stripState.hint
                font: DS.font(DS.Caption)
                color: DS.textTertiary
                textFormat: Text.PlainText
            }
        }

        Item {
            id: area
            Layout.fillWidth: true
            Layout.preferredHeight: 82

            Row {
                id: barsRow
                objectName: "dayStripBars"
                width: strip.slotWidth * stripState.count
                height: strip.barAreaHeight

                Repeater {
                    model: stripState.bars
                    Item {
                        required property var modelData
                        required property int index
                        width: strip.slotWidth
                        height: strip.barAreaHeight
                        ToolTip.visible: barHover.hovered
                        ToolTip.delay: 500
                        ToolTip.text: modelData.toolTip
                        HoverHandler { id: barHover }

                        Rectangle {
                            objectName: "dayStripBar"
                            readonly property bool outlined: stripState.selected[index] === true
                            x: stripState.barInset(strip.slotWidth)
                            width: parent.width - 2 * x
                            height: strip.barAreaHeight * modelData.share
                            anchors.bottom: parent.bottom
                            radius: DS.radiusTiny
                            color: strip.fill(modelData.kind)
                            border.width: outlined ? 1.5 : 0
                            border.color: DS.text
                        }
                    }
                }
            }
            // The whole row takes the gesture, also above low bars; a press
            // alone is a drag of length zero.
            MouseArea {
                objectName: "dayStripGesture"
                anchors.fill: barsRow
                property real startX: 0
                onPressed: (mouse) => {
                    startX = mouse.x
                    stripState.dragTo(startX, mouse.x, strip.slotWidth)
                }
                onPositionChanged: (mouse) => stripState.dragTo(startX, mouse.x, strip.slotWidth)
                onReleased: stripState.endDrag()
                onCanceled: stripState.endDrag()
            }

            RowLayout {
                objectName: "dayStripTimes"
                y: strip.barAreaHeight + 6
                width: stripState.labelsWidth(strip.slotWidth, stripState.count)
                spacing: 0
                Text {
                    objectName: "dayStripFirstTime"
                    text: stripState.firstTime
                    font: DS.font(DS.Micro)
                    color: DS.textTertiary
                    textFormat: Text.PlainText
                }
                Item { Layout.fillWidth: true; Layout.minimumWidth: 8 }
                Text {
                    objectName: "dayStripLastTime"
                    text: stripState.lastTime
                    font: DS.font(DS.Micro)
                    color: DS.textTertiary
                    textFormat: Text.PlainText
                }
            }
        }

        Row {
            spacing: DS.spaceXL
            Repeater {
                model: [["call", "Call"], ["busy", "Busy"], ["light", "Light"], ["away", "Away"]]
                Row {
                    required property var modelData
                    spacing: DS.spaceXS
                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 8
                        height: 8
                        radius: DS.radiusTiny
                        color: strip.fill(modelData[0])
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: modelData[1]
                        font: DS.font(DS.Caption)
                        color: DS.textSecondary
                        textFormat: Text.PlainText
                    }
                }
            }
        }
    }
}
