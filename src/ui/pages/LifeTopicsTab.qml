import QtQuick
import QtQuick.Controls as C
import QtQuick.Layouts
import QtQuick.Templates as T
import Tavrik.Design
import Tavrik.Pages

// The Projects and Organizations tabs: what the Library's write-ups named in
// the window, one dot a day and the number of half hours; a row asks the chat
// about it.
ColumnLayout {
    id: tab

    required property LifeModel model
    required property LifePageModel page
    // The model's projects or organizations.
    required property var topics
    required property string symbol
    // "project" or "organization".
    required property string kind

    spacing: DS.spaceL

    DSEmptyState {
        objectName: "topicsEmpty"
        visible: tab.topics.length === 0
        Layout.fillWidth: true
        symbol: tab.symbol
        title: tab.page.topicsEmptyTitle(tab.kind)
        message: tab.page.topicsEmptyMessage(tab.kind, tab.model.blockCount)

        DSButton {
            objectName: "openLibraryButton"
            visible: tab.model.blockCount === 0 && tab.page.canOpenLibrary
            text: "Open Library"
            variant: DSButtonStyle.Primary
            size: DSButtonStyle.Large
            onClicked: tab.page.openLibrary()
        }
    }

    Text {
        objectName: "topicsExplanation"
        visible: tab.topics.length > 0
        Layout.fillWidth: true
        text: "Gathered from your Library write-ups. A filled dot means the " + tab.kind + " came up that day."
        font: DS.font(DS.Small)
        lineHeight: font.pixelSize + 1 + 3
        lineHeightMode: Text.FixedHeight
        color: DS.textSecondary
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
    }

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 0

        Repeater {
            model: tab.page.topicRows(tab.topics)

            T.AbstractButton {
                id: topicButton
                required property var modelData
                objectName: "topicRow"
                Layout.fillWidth: true
                implicitHeight: listRow.implicitHeight
                enabled: tab.page.canAsk
                hoverEnabled: true
                Accessible.name: modelData.name
                C.ToolTip.text: modelData.tooltip
                C.ToolTip.visible: hovered
                C.ToolTip.delay: 600
                onClicked: tab.page.askAboutTopic(modelData.name)

                contentItem: Item {}
                background: DSListRow {
                    id: listRow
                    title: topicButton.modelData.name
                    subtitle: topicButton.modelData.subtitle
                    leading: DSRowTile {
                        symbol: tab.symbol
                        tint: DS.textSecondary
                    }
                    trailing: Row {
                        spacing: DS.spaceL

                        DSBadge {
                            objectName: "topicBlocks"
                            anchors.verticalCenter: parent.verticalCenter
                            text: topicButton.modelData.blocks
                            tone: DSBadge.Neutral
                        }
                        DayDots {
                            anchors.verticalCenter: parent.verticalCenter
                            days: topicButton.modelData.days
                            age: topicButton.modelData.age
                        }
                    }
                }
            }
        }
    }
}
