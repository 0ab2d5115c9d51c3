import QtQuick
import QtQuick.Controls as C
import QtQuick.Layouts
import QtQuick.Templates as T
import Tavrik.Design
import Tavrik.Pages

// The People tab: who came up in the window, most active first, one dot a
// day; a row asks the chat about that person. Until the first gathering ends
// it says it is reading.
ColumnLayout {
    id: tab

    required property LifeModel model
    required property LifePageModel page

    spacing: DS.spaceL

    Row {
        objectName: "peopleReading"
        visible: !tab.model.peopleGathered
        Layout.topMargin: DS.spaceXXL
        spacing: DS.spaceM

        DSSpinner {
            anchors.verticalCenter: parent.verticalCenter
            size: 14
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "Reading the last 14 days\u2026"
            font: DS.font(DS.Small)
            color: DS.textSecondary
            textFormat: Text.PlainText
        }
    }

    DSEmptyState {
        objectName: "peopleEmpty"
        visible: tab.model.peopleGathered && tab.model.people.length === 0
        Layout.fillWidth: true
        symbol: "person.2"
        title: "Nobody came up yet"
        message: "Names you give to voices in Meetings and names read on screen on at least two moments of a day show up here."
    }

    Text {
        objectName: "peopleExplanation"
        visible: tab.model.peopleGathered && tab.model.people.length > 0
        Layout.fillWidth: true
        text: "Names you gave to voices in meetings and names read on screen. A filled dot means the person came up that day."
        font: DS.font(DS.Small)
        lineHeight: font.pixelSize + 1 + 3
        lineHeightMode: Text.FixedHeight
        color: DS.textSecondary
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
    }

    ColumnLayout {
        visible: tab.model.peopleGathered
        Layout.fillWidth: true
        spacing: 0

        Repeater {
            model: tab.model.peopleGathered ? tab.page.personRows(tab.model.people) : []

            T.AbstractButton {
                id: personButton
                required property var modelData
                objectName: "personRow"
                Layout.fillWidth: true
                implicitHeight: listRow.implicitHeight
                enabled: tab.page.canAsk
                hoverEnabled: true
                Accessible.name: modelData.name
                C.ToolTip.text: modelData.tooltip
                C.ToolTip.visible: hovered
                C.ToolTip.delay: 600
                onClicked: tab.page.askAboutPerson(modelData.name)

                contentItem: Item {}
                background: DSListRow {
                    id: listRow
                    title: personButton.modelData.name
                    subtitle: personButton.modelData.detail
                    leading: DSRowTile {
                        symbol: "person"
                        tint: DS.textSecondary
                    }
                    trailing: DayDots {
                        days: personButton.modelData.days
                        age: personButton.modelData.age
                    }
                }
            }
        }
    }
}
