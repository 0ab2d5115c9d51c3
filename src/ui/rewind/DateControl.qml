import QtQuick
import QtQuick.Controls as C
import QtQuick.Templates as T
import Tavrik.Design

// The day control: previous and next day, the moment shown (a day picker
// below it), play and newest, and one chip per display when there are two.
Row {
    id: control
    required property var model
    property bool showPicker: false

    spacing: DS.spaceXXS
    enabled: model.hasRange
    opacity: model.hasRange ? 1 : 0.4

    DSIconButton {
        anchors.verticalCenter: parent.verticalCenter
        symbol: "chevron.left"
        label: "Previous day"
        onClicked: control.model.stepDay(-1)
    }
    DSButton {
        id: dayButton
        objectName: "dayButton"
        anchors.verticalCenter: parent.verticalCenter
        variant: DSButtonStyle.Quiet
        size: DSButtonStyle.Regular
        text: control.model.hasRange ? control.model.momentLabel(control.model.playhead) : "No memories"
        Accessible.name: control.model.hasRange ? "Moment shown, " + control.model.momentLabel(control.model.playhead) + ". Pick a day" : "No memories"
        T.ToolTip.text: "Pick a day"
        T.ToolTip.visible: hovered
        T.ToolTip.delay: 600
        onClicked: control.showPicker = !control.showPicker

        T.Popup {
            id: picker
            objectName: "dayPicker"
            y: dayButton.height + 6
            x: (dayButton.width - width) / 2
            padding: DS.spaceL
            visible: control.showPicker
            closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutsideParent
            onClosed: control.showPicker = false
            // The month shown, starting at the playhead's.
            property date month: control.model.playhead
            background: DSCard {
                cornerRadius: 10
            }
            contentItem: Column {
                spacing: DS.spaceS
                Accessible.name: "Day"

                Row {
                    width: grid.width
                    DSIconButton {
                        small: true
                        symbol: "chevron.left"
                        label: "Previous month"
                        onClicked: picker.month = new Date(picker.month.getFullYear(), picker.month.getMonth() - 1, 1)
                    }
                    Text {
                        width: grid.width - 44
                        horizontalAlignment: Text.AlignHCenter
                        anchors.verticalCenter: parent.verticalCenter
                        text: Qt.locale().standaloneMonthName(picker.month.getMonth()) + " " + picker.month.getFullYear()
                        font: DS.font(DS.BodyStrong)
                        color: DS.text
                        textFormat: Text.PlainText
                    }
                    DSIconButton {
                        small: true
                        symbol: "chevron.right"
                        label: "Next month"
                        onClicked: picker.month = new Date(picker.month.getFullYear(), picker.month.getMonth() + 1, 1)
                    }
                }
                C.DayOfWeekRow {
                    width: grid.width
                    delegate: Text {
                        required property string shortName
                        text: shortName
                        horizontalAlignment: Text.AlignHCenter
                        font: DS.font(DS.Caption)
                        color: DS.textTertiary
                        textFormat: Text.PlainText
                    }
                }
                C.MonthGrid {
                    id: grid
                    width: 7 * 30
                    month: picker.month.getMonth()
                    year: picker.month.getFullYear()
                    delegate: Rectangle {
                        id: day
                        required property var model
                        // Only days within the kept range can be picked.
                        readonly property date noon: new Date(model.year, model.month, model.day, 12)
                        readonly property bool allowed: control.model.hasRange
                            && new Date(model.year, model.month, model.day + 1) > control.model.rangeStart
                            && new Date(model.year, model.month, model.day) <= control.model.rangeEnd
                        readonly property bool chosen: control.model.playhead.getFullYear() === model.year
                            && control.model.playhead.getMonth() === model.month && control.model.playhead.getDate() === model.day
                        implicitWidth: 30
                        implicitHeight: 26
                        radius: DS.radiusControl
                        color: chosen ? DS.accentSoft : "transparent"
                        opacity: model.month === grid.month ? 1 : 0.35
                        Text {
                            anchors.centerIn: parent
                            text: day.model.day
                            font: DS.font(DS.Body)
                            color: day.allowed ? (day.chosen ? DS.accentText : DS.text) : DS.textTertiary
                            textFormat: Text.PlainText
                        }
                    }
                    onClicked: date => {
                        const noon = new Date(date.getUTCFullYear(), date.getUTCMonth(), date.getUTCDate(), 12)
                        if (!control.model.hasRange || noon < new Date(control.model.rangeStart.getTime() - 86400000)
                                || noon > new Date(control.model.rangeEnd.getTime() + 86400000))
                            return
                        control.model.goToDay(noon)
                        control.showPicker = false
                    }
                }
            }
        }
    }
    DSIconButton {
        anchors.verticalCenter: parent.verticalCenter
        symbol: "chevron.right"
        label: "Next day"
        onClicked: control.model.stepDay(1)
    }
    ToolbarDivider {
        anchors.verticalCenter: parent.verticalCenter
    }
    DSIconButton {
        objectName: "playButton"
        anchors.verticalCenter: parent.verticalCenter
        symbol: control.model.playback.isPlaying ? "pause.fill" : "play.fill"
        label: control.model.playback.isPlaying ? "Pause (Space)" : "Play (Space)"
        onClicked: control.model.playback.togglePlayback()
    }
    DSIconButton {
        anchors.verticalCenter: parent.verticalCenter
        symbol: "forward.end"
        label: "Newest moment (↓)"
        onClicked: control.model.goToLatest()
    }
    ToolbarDivider {
        visible: control.model.availableDisplays.length >= 2
        anchors.verticalCenter: parent.verticalCenter
    }
    Repeater {
        model: control.model.availableDisplays.length >= 2 ? control.model.availableDisplays : []
        DSChip {
            required property int modelData
            required property int index
            anchors.verticalCenter: parent.verticalCenter
            text: modelData === 0 ? "Main" : "Display " + (index + 1)
            isOn: modelData === control.model.display
            Accessible.role: Accessible.Button
            Accessible.name: text
            Accessible.selected: isOn
            TapHandler {
                onTapped: control.model.selectDisplay(parent.modelData)
            }
        }
    }
}
