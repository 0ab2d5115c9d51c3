import QtQuick
import QtQuick.Controls as C
import QtQuick.Layouts
import QtQuick.Templates as T
import Tavrik.Design
import Tavrik.Pages

// The home window's Life section: the latest day with its headline and
// figures, the first-hour card while the memory is new, the calendar's coming
// meetings, and the tabs over the last fourteen days. `model` is the process's
// Life model; `page` is made for this page and holds its card, calendar and
// the ways out to Rewind, the chat, a meeting and the Library, and runs the
// page's showing work. The home window builds the page anew each time its
// section is shown, so each tab starts fresh; the window coming back on
// screen tells `page`, which shows the page again.
Rectangle {
    id: root

    required property LifeModel model
    required property LifePageModel page

    // The figure beside each tab's title; none for People before the first
    // gathering, and never for Rules.
    readonly property var figures: ({
            "days": model.trackedDays,
            "meetings": model.meetings.length,
            "openLoops": model.openPromises,
            "people": model.peopleGathered ? model.people.length : undefined,
            "projects": model.projects.length,
            "organizations": model.organizations.length
        })

    color: DS.background

    Component.onCompleted: root.page.appear()
    Connections {
        target: root.model
        function onTabChanged() {
            if (root.model.tab === "people")
                root.model.loadPeople();
        }
    }

    Flickable {
        id: scroller
        objectName: "lifeScroll"
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 64
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        C.ScrollBar.vertical: C.ScrollBar {
            policy: C.ScrollBar.AsNeeded
        }

        ColumnLayout {
            id: column
            x: 32
            y: 32
            width: scroller.width - 64
            spacing: 0

            DSPageHeader {
                objectName: "lifeHeader"
                Layout.fillWidth: true
                title: "Life"
                subtitle: root.page.latestDayText(root.model.latestDay)

                DSButton {
                    objectName: "openInRewindButton"
                    visible: root.page.canOpenRewind
                    text: "Open in Rewind"
                    symbol: "clock.arrow.circlepath"
                    variant: DSButtonStyle.Secondary
                    size: DSButtonStyle.Regular
                    onClicked: root.page.openDay(root.model.latestDay)
                }
                DSButton {
                    objectName: "writeDayButton"
                    visible: root.model.digests.length === 0 && root.model.totalMoments > 0
                    text: root.model.writingDigest ? "Writing\u2026" : "Write this day's report"
                    variant: DSButtonStyle.Primary
                    size: DSButtonStyle.Regular
                    enabled: !root.model.writingDigest
                    onClicked: root.model.writeDigest(root.model.latestDay)
                }
            }

            Loader {
                objectName: "firstHourSlot"
                Layout.topMargin: DS.spaceXXXL
                Layout.fillWidth: true
                active: root.page.firstHour !== null && root.model.digests.length === 0
                visible: active
                sourceComponent: FirstHourCard {
                    model: root.page.firstHour
                }
            }

            ColumnLayout {
                objectName: "latestDayBlock"
                Layout.topMargin: DS.spaceXXXL
                Layout.fillWidth: true
                spacing: DS.spaceL

                DSSelectableText {
                    objectName: "latestHeadline"
                    Layout.fillWidth: true
                    Layout.maximumWidth: 680
                    text: root.page.headline(root.model.digests, root.model.loaded, root.model.totalMoments)
                    font: DS.font(DS.Display)
                    color: DS.text
                }
                DSButton {
                    objectName: "turnRecordingOnButton"
                    visible: root.page.canTurnRecordingOn && root.model.loaded && root.model.totalMoments === 0
                             && root.model.digests.length === 0
                    text: "Turn Recording on"
                    variant: DSButtonStyle.Primary
                    size: DSButtonStyle.Regular
                    onClicked: root.page.turnRecordingOn()
                }
                Text {
                    objectName: "latestFacts"
                    Layout.fillWidth: true
                    text: root.page.facts(root.model.latestMoments, root.model.latestSeconds, root.model.latestApps)
                    font: DS.font(DS.Small)
                    color: DS.textSecondary
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    textFormat: Text.PlainText
                    Component.onCompleted: font.features = {
                        "tnum": 1
                    }
                }
            }

            ColumnLayout {
                objectName: "comingUp"
                Layout.topMargin: DS.spaceHuge
                Layout.fillWidth: true
                visible: root.page.events.length > 0
                spacing: DS.spaceL

                DSSectionHeader {
                    title: "Coming up"
                }
                Flickable {
                    Layout.fillWidth: true
                    Layout.preferredHeight: cards.implicitHeight
                    contentWidth: cards.implicitWidth
                    contentHeight: cards.implicitHeight
                    flickableDirection: Flickable.HorizontalFlick
                    boundsBehavior: Flickable.StopAtBounds
                    clip: true

                    Row {
                        id: cards
                        spacing: DS.spaceL

                        Repeater {
                            model: root.page.events

                            Rectangle {
                                required property var modelData
                                required property int index
                                objectName: "eventCard"
                                width: 250
                                height: eventColumn.implicitHeight + 24
                                radius: DS.radiusCard
                                color: DS.surface
                                border.width: 1
                                border.color: DS.border

                                Column {
                                    id: eventColumn
                                    x: 12
                                    y: 12
                                    width: parent.width - 24
                                    spacing: DS.spaceXS

                                    Text {
                                        objectName: "eventWhen"
                                        width: parent.width
                                        text: modelData.when
                                        font: DS.font(DS.Caption)
                                        color: DS.textTertiary
                                        elide: Text.ElideRight
                                        textFormat: Text.PlainText
                                        Component.onCompleted: font.features = {
                                            "tnum": 1
                                        }
                                    }
                                    Text {
                                        objectName: "eventTitle"
                                        width: parent.width
                                        text: modelData.title
                                        font: DS.font(DS.BodyStrong)
                                        color: DS.text
                                        elide: Text.ElideRight
                                        maximumLineCount: 1
                                        textFormat: Text.PlainText
                                    }
                                    Text {
                                        objectName: "eventPeople"
                                        width: parent.width
                                        text: modelData.people
                                        font: DS.font(DS.Small)
                                        color: DS.textSecondary
                                        elide: Text.ElideRight
                                        maximumLineCount: 1
                                        textFormat: Text.PlainText
                                    }
                                    Item {
                                        width: 1
                                        height: DS.spaceS - DS.spaceXS
                                        visible: prepareButton.visible
                                    }
                                    DSButton {
                                        id: prepareButton
                                        objectName: "prepareButton"
                                        visible: root.page.canAsk
                                        text: "Prepare"
                                        symbol: "bubble.left"
                                        variant: DSButtonStyle.Secondary
                                        size: DSButtonStyle.Small
                                        onClicked: root.page.prepare(index)
                                    }
                                }
                            }
                        }
                    }
                }
            }

            Item {
                objectName: "tabBar"
                Layout.topMargin: DS.spaceHuge
                Layout.fillWidth: true
                implicitHeight: tabRow.implicitHeight

                Row {
                    id: tabRow
                    spacing: DS.spaceXXL

                    Repeater {
                        model: root.model.tabs

                        T.AbstractButton {
                            id: tabItem
                            required property var modelData
                            readonly property bool open: root.model.tab === modelData.name
                            readonly property var figure: root.figures[modelData.name]
                            objectName: "tabItem"
                            implicitWidth: tabLabel.implicitWidth
                            implicitHeight: tabLabel.implicitHeight
                            text: modelData.title
                            Accessible.role: Accessible.PageTab
                            Accessible.name: modelData.title
                            Accessible.selected: open
                            onClicked: root.model.tab = modelData.name

                            contentItem: Item {}
                            background: Column {
                                id: tabLabel
                                spacing: DS.spaceM

                                Row {
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    spacing: DS.spaceS

                                    Text {
                                        id: tabTitle
                                        objectName: "tabTitle"
                                        text: tabItem.modelData.title
                                        font: DS.font(DS.BodyMedium)
                                        color: tabItem.open ? DS.text : DS.textSecondary
                                        textFormat: Text.PlainText
                                        Behavior on color {
                                            ColorAnimation {
                                                duration: DS.standardDuration
                                                easing.type: Easing.OutCubic
                                            }
                                        }
                                    }
                                    Text {
                                        objectName: "tabFigure"
                                        anchors.baseline: tabTitle.baseline
                                        visible: tabItem.figure !== undefined
                                        text: tabItem.figure !== undefined ? tabItem.figure : ""
                                        font: DS.font(DS.Caption)
                                        color: DS.textTertiary
                                        textFormat: Text.PlainText
                                        Component.onCompleted: font.features = {
                                            "tnum": 1
                                        }
                                    }
                                }
                                Rectangle {
                                    width: parent.width
                                    height: 2
                                    color: tabItem.open ? DS.accent : "transparent"
                                    Behavior on color {
                                        ColorAnimation {
                                            duration: DS.standardDuration
                                            easing.type: Easing.OutCubic
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
                DSDivider {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    z: -1
                }
            }

            Loader {
                id: tabContent
                objectName: "tabContent"
                Layout.topMargin: DS.spaceXL
                Layout.fillWidth: true
                sourceComponent: ({
                        "days": daysTab,
                        "meetings": meetingsTab,
                        "openLoops": root.page.hasOpenLoops ? openLoopsTab : null,
                        "people": peopleTab,
                        "projects": projectsTab,
                        "organizations": organizationsTab,
                        "rules": rulesTab
                    })[root.model.tab] ?? null
            }
        }
    }

    Component {
        id: daysTab
        LifeDaysTab {
            model: root.model
            page: root.page
        }
    }
    Component {
        id: meetingsTab
        LifeMeetingsTab {
            model: root.model
            page: root.page
        }
    }
    Component {
        id: openLoopsTab
        // A new open-loops model each time the tab is built; the view loads it.
        OpenLoopsView {
            model: root.page.makeOpenLoops()
        }
    }
    Component {
        id: peopleTab
        LifePeopleTab {
            model: root.model
            page: root.page
        }
    }
    Component {
        id: projectsTab
        LifeTopicsTab {
            model: root.model
            page: root.page
            topics: root.model.projects
            symbol: "folder"
            kind: "project"
        }
    }
    Component {
        id: organizationsTab
        LifeTopicsTab {
            model: root.model
            page: root.page
            topics: root.model.organizations
            symbol: "building.2"
            kind: "organization"
        }
    }
    Component {
        id: rulesTab
        LifeRulesTab {
            model: root.model
            page: root.page
        }
    }
}
