import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Window
import Tavrik.Design
import Tavrik.Home

// The home window's content: the sidebar of sections, recent questions and
// the recording status, and the page of the chosen section. Rewind in full
// screen takes the whole window.
Rectangle {
    id: root
    required property HomeViewState view
    readonly property HomeModel model: view.model
    readonly property bool sidebarShown: view.sidebarShown
    property Item page: null

    color: DS.background
    implicitWidth: 1240
    implicitHeight: 800

    Binding {
        target: root.view
        property: "visible"
        value: root.PipAnimations.active
    }

    function buildPage() {
        if (page) {
            page.visible = false
            page.destroy()
            page = null
        }
        const made = view.createPage(model.section, pageArea)
        if (made) {
            made.anchors.fill = pageArea
            page = made
        }
    }

    Component.onCompleted: buildPage()
    // Rewind goes immersive when the window enters full screen while it is
    // shown, and back when the window leaves it; a page shown in an already
    // full-screen window keeps the sidebar.
    Connections {
        target: root.Window.window
        function onVisibilityChanged(visibility) {
            if (root.page && root.page.hasOwnProperty("fullScreen"))
                root.page.fullScreen = visibility === Window.FullScreen
        }
    }
    Connections {
        target: root.model
        function onSectionChanged() {
            root.buildPage()
        }
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            objectName: "homeSidebar"
            visible: root.sidebarShown
            Layout.preferredWidth: 232
            Layout.fillHeight: true
            color: DS.sidebar

            ColumnLayout {
                anchors.fill: parent
                spacing: 0

                // The recording status and the search button.
                Item {
                    Layout.fillWidth: true
                    Layout.preferredHeight: 40
                    AbstractButton {
                        id: statusButton
                        objectName: "homeStatusButton"
                        x: 16
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.min(implicitWidth, parent.width - 16 - 8 - searchButton.width - 8)
                        implicitWidth: statusRow.implicitWidth
                        implicitHeight: 20
                        hoverEnabled: true
                        focusPolicy: Qt.NoFocus
                        Accessible.name: root.view.statusText
                        ToolTip.visible: hovered
                        ToolTip.text: root.view.statusTooltip
                        onClicked: root.view.toggleRecording()
                        contentItem: Row {
                            id: statusRow
                            spacing: DS.spaceM
                            Item {
                                width: 14
                                height: 14
                                anchors.verticalCenter: parent.verticalCenter
                                DSRecordingDot {
                                    visible: root.view.recordingActive
                                    anchors.centerIn: parent
                                }
                                Rectangle {
                                    visible: !root.view.recordingActive
                                    anchors.centerIn: parent
                                    width: 8
                                    height: 8
                                    radius: width / 2
                                    color: "transparent"
                                    border.width: 1.5
                                    border.color: DS.inactive
                                }
                            }
                            Text {
                                objectName: "homeStatusText"
                                anchors.verticalCenter: parent.verticalCenter
                                text: root.view.statusText
                                font: DS.font(DS.Caption)
                                color: DS.textSecondary
                                textFormat: Text.PlainText
                            }
                        }
                    }
                    DSIconButton {
                        id: searchButton
                        objectName: "homeSearchButton"
                        anchors.right: parent.right
                        anchors.rightMargin: DS.spaceM
                        anchors.verticalCenter: parent.verticalCenter
                        symbol: "magnifyingglass"
                        label: root.view.searchLabel
                        small: true
                        onClicked: root.view.openSearch()
                    }
                }

                ScrollView {
                    id: sectionScroll
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    contentWidth: availableWidth
                    ScrollBar.vertical.policy: ScrollBar.AlwaysOff
                    ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
                    clip: true

                    Column {
                        x: 10
                        width: sectionScroll.availableWidth - 20
                        spacing: 1
                        bottomPadding: DS.spaceL

                        Repeater {
                            model: root.view.groups
                            delegate: Column {
                                required property var modelData
                                width: parent.width
                                spacing: 1
                                DSGroupLabel {
                                    visible: modelData.caption.length > 0
                                    text: modelData.caption
                                    leftPadding: DS.spaceM
                                    rightPadding: DS.spaceM
                                    topPadding: DS.spaceXL
                                    bottomPadding: DS.spaceXS
                                    width: parent.width
                                }
                                Repeater {
                                    model: modelData.sections
                                    delegate: SidebarItem {
                                        required property var modelData
                                        objectName: "section-" + modelData.section
                                        width: parent.width
                                        title: modelData.title
                                        symbol: modelData.symbol
                                        isSelected: root.model.section === modelData.section
                                        count: modelData.showsAgentCount ? root.view.agentCount : undefined
                                        onClicked: root.view.select(modelData.section)
                                    }
                                }
                            }
                        }

                        DSGroupLabel {
                            objectName: "recentCaption"
                            visible: root.view.recentRows.length > 0
                            text: "Recent questions"
                            leftPadding: DS.spaceM
                            rightPadding: DS.spaceM
                            topPadding: DS.spaceXL
                            bottomPadding: DS.spaceXS
                            width: parent.width
                        }
                        Repeater {
                            model: root.view.recentRows
                            delegate: AbstractButton {
                                id: recentRow
                                required property var modelData
                                required property int index
                                objectName: "recent-" + index
                                width: parent.width
                                implicitHeight: 28
                                hoverEnabled: true
                                focusPolicy: Qt.NoFocus
                                Accessible.name: modelData.question
                                ToolTip.visible: hovered
                                ToolTip.text: modelData.question
                                onClicked: root.view.reopenRecent(index)
                                background: Rectangle {
                                    radius: DS.radiusField
                                    color: recentRow.hovered ? DS.hover : "transparent"
                                }
                                contentItem: Item {
                                    Text {
                                        x: 8
                                        anchors.verticalCenter: parent.verticalCenter
                                        width: parent.width - 16 - ageText.implicitWidth - 6
                                        text: recentRow.modelData.question
                                        font: DS.font(DS.Body)
                                        color: DS.textSecondary
                                        elide: Text.ElideRight
                                        maximumLineCount: 1
                                        textFormat: Text.PlainText
                                    }
                                    Text {
                                        id: ageText
                                        anchors.right: parent.right
                                        anchors.rightMargin: DS.spaceM
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: recentRow.modelData.age
                                        font: DS.font(DS.Caption)
                                        color: DS.textTertiary
                                        textFormat: Text.PlainText
                                    }
                                }
                            }
                        }
                    }
                }

                DSDivider {
                    Layout.fillWidth: true
                }

                // Settings and help.
                RowLayout {
                    Layout.fillWidth: true
                    Layout.preferredHeight: 40
                    Layout.leftMargin: DS.spaceXL
                    Layout.rightMargin: DS.spaceM
                    spacing: DS.spaceXS
                    Item {
                        Layout.fillWidth: true
                    }
                    DSIconButton {
                        objectName: "homeSettingsButton"
                        symbol: "gearshape"
                        label: "Settings (Ctrl+,)"
                        small: true
                        enabled: root.view.canOpenSettings
                        onClicked: root.view.openSettings()
                    }
                    DSIconButton {
                        objectName: "homeHelpButton"
                        visible: root.view.hasHelp
                        symbol: "questionmark.circle"
                        label: "Help"
                        small: true
                        onClicked: root.view.openHelp()
                    }
                    DSIconButton {
                        objectName: "homeQuitButton"
                        visible: root.view.canQuit
                        symbol: "power"
                        label: "Quit Tavrik"
                        small: true
                        onClicked: root.view.quit()
                    }
                }
            }
        }

        Rectangle {
            visible: root.sidebarShown
            Layout.preferredWidth: 1
            Layout.fillHeight: true
            color: DS.border
        }

        Item {
            id: pageArea
            objectName: "homePageArea"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true

            DSEmptyState {
                objectName: "homeNoPage"
                visible: root.page === null
                anchors.centerIn: parent
                width: Math.min(parent.width - 64, 420)
                symbol: root.view.sectionSymbol(root.model.section)
                title: root.view.sectionTitle(root.model.section)
                message: "Not in this build yet."
            }
        }
    }

    Shortcut {
        sequence: "Ctrl+,"
        enabled: root.view.canOpenSettings
        onActivated: root.view.openSettings()
    }
}
