import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrik.Design
import Tavrik.Home
import Tavrik.Settings

// The settings window's content: the sidebar (search, the pages the search
// leaves, the way home and the version), a hairline, and the chosen page's
// head over its cards. The cards are made anew each time the page changes.
Rectangle {
    id: root
    required property SettingsViewState view

    color: DS.background
    implicitWidth: 1080
    implicitHeight: 740

    function showPage() {
        root.view.buildCards(cardColumn)
        pageArea.contentY = 0
    }

    Component.onCompleted: showPage()
    Connections {
        target: root.view
        function onTabChanged() {
            root.showPage()
        }
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            objectName: "settingsSidebar"
            Layout.preferredWidth: 232
            Layout.fillHeight: true
            color: DS.sidebar

            ColumnLayout {
                anchors.fill: parent
                spacing: 0

                Rectangle {
                    objectName: "settingsSearchRow"
                    Layout.fillWidth: true
                    Layout.leftMargin: DS.spaceL
                    Layout.rightMargin: DS.spaceL
                    Layout.topMargin: 48
                    Layout.bottomMargin: DS.spaceL
                    Layout.preferredHeight: 28
                    radius: DS.radiusControl
                    color: DS.sunken

                    RowLayout {
                        anchors.fill: parent
                        anchors.leftMargin: DS.spaceM
                        anchors.rightMargin: DS.spaceM
                        spacing: DS.spaceS

                        DSIcon {
                            symbol: "magnifyingglass"
                            size: 12
                            color: DS.textTertiary
                        }
                        TextInput {
                            id: searchField
                            objectName: "settingsSearchField"
                            Layout.fillWidth: true
                            text: root.view.query
                            font: DS.font(DS.Body)
                            color: DS.text
                            selectionColor: DS.accentSoft
                            selectedTextColor: DS.text
                            clip: true
                            selectByMouse: true
                            Accessible.role: Accessible.EditableText
                            Accessible.name: "Search settings"
                            onTextEdited: root.view.query = text
                            onAccepted: root.view.submitSearch()

                            Text {
                                anchors.fill: parent
                                visible: searchField.text.length === 0
                                text: "Search settings"
                                font: searchField.font
                                color: DS.textTertiary
                                elide: Text.ElideRight
                                textFormat: Text.PlainText
                            }
                        }
                        AbstractButton {
                            objectName: "settingsClearSearch"
                            visible: root.view.query.length > 0
                            implicitWidth: 14
                            implicitHeight: 14
                            focusPolicy: Qt.NoFocus
                            Accessible.name: "Clear search"
                            onClicked: root.view.query = ""
                            contentItem: DSIcon {
                                symbol: "xmark.circle.fill"
                                size: 12
                                color: DS.textTertiary
                            }
                        }
                    }
                }

                Flickable {
                    id: pageList
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    contentHeight: pageColumn.implicitHeight
                    boundsBehavior: Flickable.StopAtBounds

                    Column {
                        id: pageColumn
                        x: 12
                        width: pageList.width - 24
                        spacing: 1

                        Repeater {
                            model: root.view.visibleGroups

                            Column {
                                id: group
                                required property var modelData
                                width: pageColumn.width
                                spacing: 1

                                Item {
                                    visible: group.modelData.title.length > 0
                                    width: parent.width
                                    height: caption.implicitHeight + 20
                                    DSGroupLabel {
                                        id: caption
                                        objectName: "settingsGroupLabel"
                                        x: 8
                                        y: 16
                                        width: parent.width - 16
                                        text: group.modelData.title
                                    }
                                }
                                Repeater {
                                    model: group.modelData.pages

                                    SidebarItem {
                                        required property var modelData
                                        objectName: "settingsPage_" + modelData.tab
                                        width: group.width
                                        title: modelData.title
                                        symbol: modelData.symbol
                                        isSelected: modelData.tab === root.view.tab
                                        onClicked: root.view.select(modelData.tab)
                                    }
                                }
                            }
                        }
                        Text {
                            objectName: "settingsNothingMatches"
                            visible: root.view.nothingMatches
                            width: parent.width
                            leftPadding: DS.spaceM
                            rightPadding: DS.spaceM
                            text: root.view.nothingMatchesText
                            font: DS.font(DS.Small)
                            color: DS.textTertiary
                            textFormat: Text.PlainText
                        }
                    }
                }

                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.leftMargin: DS.spaceL
                    Layout.rightMargin: DS.spaceL
                    Layout.topMargin: DS.spaceM
                    Layout.bottomMargin: DS.spaceXL
                    spacing: 1

                    AbstractButton {
                        id: homeButton
                        objectName: "settingsOpenHome"
                        Layout.fillWidth: true
                        implicitHeight: 28
                        hoverEnabled: true
                        focusPolicy: Qt.NoFocus
                        Accessible.name: "Open Tavrik"
                        onClicked: root.view.openHome()
                        background: Rectangle {
                            radius: DS.radiusField
                            color: homeButton.hovered ? DS.hover : "transparent"
                        }
                        contentItem: Item {
                            Row {
                                x: 8
                                anchors.verticalCenter: parent.verticalCenter
                                spacing: DS.spaceM
                                Item {
                                    width: 18
                                    height: 18
                                    DSIcon {
                                        anchors.centerIn: parent
                                        symbol: "macwindow"
                                        size: 13
                                        color: DS.textTertiary
                                    }
                                }
                                Text {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: "Open Tavrik"
                                    font: DS.font(DS.Small)
                                    color: DS.textSecondary
                                    maximumLineCount: 1
                                    textFormat: Text.PlainText
                                }
                            }
                        }
                    }
                    Text {
                        objectName: "settingsVersion"
                        Layout.fillWidth: true
                        leftPadding: DS.spaceM
                        rightPadding: DS.spaceM
                        topPadding: DS.spaceS
                        text: root.view.versionText
                        font: DS.font(DS.Caption)
                        color: DS.textTertiary
                        textFormat: Text.PlainText
                    }
                }
            }
        }

        Rectangle {
            Layout.preferredWidth: 1
            Layout.fillHeight: true
            color: DS.border
        }

        Flickable {
            id: pageArea
            objectName: "settingsPageArea"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentWidth: width
            contentHeight: page.implicitHeight + 96
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            Column {
                id: page
                x: 32
                y: 48
                width: Math.max(0, Math.min(680, pageArea.width - 64))
                spacing: DS.spaceXXXL

                DSPageHeader {
                    objectName: "settingsPageHeader"
                    width: parent.width
                    title: root.view.pageTitle
                    subtitle: root.view.pageSubtitle
                }
                Column {
                    id: cardColumn
                    objectName: "settingsCards"
                    visible: root.view.pageHasCards
                    width: parent.width
                    spacing: DS.spaceXXXL
                }
                DSEmptyState {
                    objectName: "settingsEmptyPage"
                    visible: !root.view.pageHasCards
                    width: parent.width
                    symbol: root.view.pageSymbol
                    title: root.view.emptyPageText
                }
            }
        }
    }
}
