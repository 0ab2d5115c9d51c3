import QtQuick
import QtQuick.Controls as C
import QtQuick.Layouts
import QtQuick.Templates as T
import Tavrik.Design
import Tavrik.Pages

// The Meetings tab: the calendar card while the calendar is not connected,
// then the window's meetings, newest first; a row opens its meeting.
ColumnLayout {
    id: tab

    required property LifeModel model
    required property LifePageModel page

    spacing: 0

    DSGroup {
        objectName: "calendarCard"
        visible: tab.page.calendarCardShown
        Layout.fillWidth: true
        Layout.bottomMargin: DS.spaceXL

        RowLayout {
            Layout.fillWidth: true
            spacing: DS.spaceL

            DSRowTile {
                symbol: "calendar"
                tint: DS.textSecondary
            }
            DSSettingRow {
                objectName: "calendarSetting"
                title: tab.page.calendarTitle
                detail: tab.page.calendarDetail

                DSButton {
                    objectName: "calendarButton"
                    text: tab.page.calendarButton
                    variant: DSButtonStyle.Secondary
                    size: DSButtonStyle.Small
                    onClicked: tab.page.requestCalendarAccess()
                }
            }
        }
    }

    DSEmptyState {
        objectName: "meetingsEmpty"
        visible: tab.model.meetings.length === 0
        Layout.fillWidth: true
        symbol: "waveform"
        title: "No meetings yet"
        message: tab.page.noMeetingsMessage
    }

    Repeater {
        model: tab.page.meetingRows(tab.model.meetings)

        T.AbstractButton {
            id: meetingButton
            required property var modelData
            objectName: "meetingRow"
            Layout.fillWidth: true
            implicitHeight: listRow.implicitHeight
            enabled: tab.page.canOpenMeeting
            Accessible.name: modelData.title
            onClicked: tab.page.openMeeting(modelData.id)

            contentItem: Item {}
            background: DSListRow {
                id: listRow
                title: meetingButton.modelData.title
                subtitle: meetingButton.modelData.detail
                leading: DSRowTile {
                    symbol: "waveform"
                    tint: DS.textSecondary
                }
                trailing: Text {
                    objectName: "meetingTime"
                    text: meetingButton.modelData.time
                    font: DS.font(DS.Caption)
                    color: DS.textTertiary
                    textFormat: Text.PlainText
                    Component.onCompleted: font.features = {
                        "tnum": 1
                    }
                }
            }
        }
    }
}
