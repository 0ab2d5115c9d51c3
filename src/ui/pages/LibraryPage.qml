import QtQuick
import QtQuick.Controls as C
import QtQuick.Layouts
import QtQuick.Templates as T
import Tavrik.Design
import Tavrik.Pages

// The home window's Library section: the model that writes the blocks, the
// whole day's write-up, the strip of recent days with captures, and the
// chosen day's half hours, newest first. The home window makes the page each
// time the section is shown, and the page loads its model then; the model
// outlives it.
Rectangle {
    id: page
    required property LibraryModel model

    color: DS.background
    Component.onCompleted: model.load()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ColumnLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 32
            Layout.rightMargin: 32
            Layout.topMargin: 32
            Layout.bottomMargin: 16
            spacing: 16

            DSPageHeader {
                Layout.fillWidth: true
                title: "Library"
                subtitle: "Your day in half hours, each written up by the model you chose: what you did, the project and who came up."

                DSChip {
                    objectName: "modelChip"
                    anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                    text: page.model.modelChipText
                    symbol: "cpu"

                    HoverHandler {
                        id: chipHover
                    }
                    T.ToolTip.text: "The model that writes the blocks (Settings → Models)"
                    T.ToolTip.visible: chipHover.hovered
                    T.ToolTip.delay: 600
                }
                DSButton {
                    objectName: "writeDayButton"
                    visible: page.model.unwrittenCount > 0
                    text: page.model.writingAny ? "Writing…" : "Write up this day"
                    variant: DSButtonStyle.Primary
                    size: DSButtonStyle.Regular
                    enabled: !page.model.writingAny && page.model.modelAvailable
                    onClicked: page.model.writeDay()
                }
            }

            DSNotice {
                objectName: "writeNotice"
                Layout.fillWidth: true
                visible: page.model.writeNotice.length > 0
                tone: DSNotice.Warning
                title: "Nothing written."
                message: page.model.writeNotice
            }

            Flickable {
                objectName: "dayStrip"
                Layout.fillWidth: true
                Layout.preferredHeight: 22
                contentWidth: dayRow.implicitWidth
                contentHeight: height
                flickableDirection: Flickable.HorizontalFlick
                boundsBehavior: Flickable.StopAtBounds
                clip: true

                Row {
                    id: dayRow
                    spacing: 6
                    Repeater {
                        model: page.model.days
                        T.AbstractButton {
                            id: dayButton
                            objectName: "dayChip"
                            required property var modelData
                            required property int index
                            readonly property bool chosen: index === page.model.dayIndex
                            implicitWidth: chip.implicitWidth
                            implicitHeight: chip.implicitHeight
                            text: modelData.text
                            checkable: false
                            Accessible.role: Accessible.Button
                            Accessible.name: text
                            Accessible.selected: chosen
                            onClicked: page.model.pickDay(index)

                            contentItem: Item {}
                            background: DSChip {
                                id: chip
                                text: dayButton.text
                                isOn: dayButton.chosen
                            }
                        }
                    }
                }
            }
        }

        DSDivider {}

        ListView {
            id: list
            objectName: "blockList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            // Cards, and their pictures, exist only while on screen.
            cacheBuffer: 0
            spacing: 16
            bottomMargin: 24
            boundsBehavior: Flickable.StopAtBounds
            C.ScrollBar.vertical: C.ScrollBar {
                policy: C.ScrollBar.AsNeeded
            }
            model: page.model.rows

            header: Column {
                id: headerColumn
                // The list keeps its offset when the header grows or shrinks;
                // while the header shows, it stays wholly in view. Later, not
                // at once: the first change comes while the list still makes
                // the header, and positioning then would make it a second time.
                function keepInView() {
                    if (list.contentY < list.originY + height)
                        list.positionViewAtBeginning()
                }
                onHeightChanged: Qt.callLater(headerColumn.keepInView)
                x: 32
                width: list.width - 64
                spacing: 16
                topPadding: 24
                bottomPadding: page.model.unwrittenCount > 0 || emptyState.visible ? 16 : 0

                DSGroupLabel {
                    objectName: "unwrittenLabel"
                    visible: page.model.unwrittenCount > 0
                    width: parent.width
                    text: page.model.unwrittenText
                }
                DSEmptyState {
                    id: emptyState
                    objectName: "emptyState"
                    visible: page.model.loaded && page.model.rowCount === 0
                    width: parent.width
                    symbol: "books.vertical"
                    title: "Nothing to write up"
                    message: page.model.emptyText
                }
            }

            delegate: Item {
                id: entry
                required property double startKey
                required property string startText
                required property string endText
                required property bool written
                required property string title
                required property string summary
                required property string project
                required property var organizations
                required property var apps
                required property string momentsText
                required property string allText
                required property bool writing

                width: list.width
                implicitHeight: Math.max(times.y + times.implicitHeight, blockCard.implicitHeight)
                height: implicitHeight

                Column {
                    id: times
                    x: 32
                    y: 14
                    width: 64
                    spacing: 2
                    Text {
                        objectName: "startTime"
                        width: parent.width
                        horizontalAlignment: Text.AlignRight
                        text: entry.startText
                        font: DS.font(DS.BodyStrong)
                        color: DS.text
                        textFormat: Text.PlainText
                    }
                    Text {
                        objectName: "endTime"
                        width: parent.width
                        horizontalAlignment: Text.AlignRight
                        text: entry.endText
                        font: DS.font(DS.Caption)
                        color: DS.textTertiary
                        textFormat: Text.PlainText
                    }
                }
                BlockCard {
                    id: blockCard
                    objectName: "blockCard"
                    x: times.x + times.width + 16
                    width: entry.width - x - 32
                    library: page.model
                    startKey: entry.startKey
                    written: entry.written
                    title: entry.title
                    summary: entry.summary
                    project: entry.project
                    organizations: entry.organizations
                    apps: entry.apps
                    momentsText: entry.momentsText
                    allText: entry.allText
                    writing: entry.writing
                }
            }
        }
    }
}
