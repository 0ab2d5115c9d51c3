import QtQuick
import QtQuick.Controls as C
import QtQuick.Layouts
import QtQuick.Templates as T
import Tavrik.Design
import Tavrik.Home

// The brain section: what Tavrik learned, wrote and saw go wrong, in three
// tabs under one search field, with the artifact and error sheets. The view
// state lives in `model`, which the home window makes fresh each time the
// section is shown.
Rectangle {
    id: page
    required property BrainPageModel model

    color: DS.background
    Component.onCompleted: model.appear()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: header.implicitHeight + 32 + 12

            Column {
                id: header
                x: 32
                y: 32
                width: parent.width - 64
                spacing: DS.spaceXL

                DSPageHeader {
                    width: parent.width
                    title: "Brain"
                    subtitle: "What Tavrik has learned from your activity and what it has written for you."

                    TavrikMenu {
                        objectName: "brainKindMenu"
                        visible: page.model.tab === BrainPageModel.Artifacts
                        text: page.model.kindMenuLabel
                        symbol: "line.3.horizontal.decrease"
                        variant: TavrikMenuStyle.Bordered
                        chevron: true
                        C.ToolTip.text: "Filter by kind"
                        C.ToolTip.visible: hovered
                        C.ToolTip.delay: 600
                        menu: C.Menu {
                            C.MenuItem {
                                objectName: "brainKindItem"
                                text: "Everything"
                                onTriggered: page.model.filter = ""
                            }
                            Repeater {
                                model: ["Digest", "Agent", "Meeting", "Skill"]
                                C.MenuItem {
                                    required property string modelData
                                    objectName: "brainKindItem"
                                    text: modelData + "s"
                                    onTriggered: page.model.filter = modelData
                                }
                            }
                        }
                    }
                }

                Item {
                    objectName: "brainTabBar"
                    width: parent.width
                    implicitHeight: tabRow.implicitHeight

                    DSDivider {
                        anchors.bottom: parent.bottom
                        width: parent.width
                    }
                    Row {
                        id: tabRow
                        spacing: DS.spaceXXL
                        Repeater {
                            model: [{
                                    "title": "Memories",
                                    "tab": BrainPageModel.Memories
                                }, {
                                    "title": "Artifacts",
                                    "tab": BrainPageModel.Artifacts
                                }, {
                                    "title": "Errors",
                                    "tab": BrainPageModel.Errors
                                }]
                            T.AbstractButton {
                                id: tabButton
                                required property var modelData
                                readonly property bool selected: page.model.tab === modelData.tab
                                objectName: "brainTab" + modelData.title
                                implicitWidth: tabLabel.implicitWidth
                                implicitHeight: tabLabel.implicitHeight
                                Accessible.name: modelData.title
                                Accessible.selected: selected
                                onClicked: page.model.tab = modelData.tab

                                Column {
                                    id: tabLabel
                                    spacing: DS.spaceM
                                    Row {
                                        anchors.horizontalCenter: parent.horizontalCenter
                                        spacing: DS.spaceS
                                        Text {
                                            text: tabButton.modelData.title
                                            font: DS.font(DS.BodyMedium)
                                            color: tabButton.selected ? DS.text : DS.textSecondary
                                        }
                                        Text {
                                            objectName: "brainTabCount"
                                            anchors.baseline: parent.children[0].baseline
                                            text: [page.model.noteCount, page.model.itemCount, page.model.errorCount][tabButton.modelData.tab]
                                            font: DS.font(DS.Caption)
                                            Component.onCompleted: font.features = {
                                                "tnum": 1
                                            }
                                            color: DS.textTertiary
                                        }
                                    }
                                    Rectangle {
                                        width: parent.width
                                        height: 2
                                        color: tabButton.selected ? DS.accent : "transparent"
                                    }
                                }
                            }
                        }
                    }
                }

                RowLayout {
                    width: parent.width
                    spacing: DS.spaceL
                    TavrikField {
                        objectName: "brainSearch"
                        Layout.fillWidth: true
                        placeholderText: page.model.placeholder
                        text: page.model.query
                        onTextEdited: page.model.query = text
                    }
                    Text {
                        objectName: "brainCount"
                        text: page.model.countText
                        font: DS.font(DS.Caption)
                        Component.onCompleted: font.features = {
                            "tnum": 1
                        }
                        color: DS.textTertiary
                    }
                }
            }
        }

        ListView {
            id: list
            objectName: "brainList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            leftMargin: DS.spaceXXL
            rightMargin: DS.spaceXXL
            bottomMargin: DS.spaceHuge
            model: page.model.rows
            boundsBehavior: Flickable.StopAtBounds
            C.ScrollBar.vertical: C.ScrollBar {
            }

            header: DSEmptyState {
                objectName: "brainEmpty"
                width: list.width - 40
                visible: page.model.emptyShown
                height: visible ? implicitHeight : 0
                symbol: page.model.emptySymbol
                title: page.model.emptyTitle
                message: page.model.emptyMessage
            }
            delegate: BrainRow {
                objectName: "brainRow"
                title: model.title
                subtitle: model.subtitle
                symbol: model.symbol
                tone: model.tone
                badge: model.badge
                width: list.width - 40
                forgettable: page.model.tab === BrainPageModel.Memories
                onActivated: page.model.tab === BrainPageModel.Errors ? page.model.openError(index) : page.model.open(index)
                onForgetRequested: page.model.forget(index)
            }
        }
    }

    BrainItemDetail {
        model: page.model.opened
    }
    ErrorDetail {
        model: page.model.openedError
    }
}
