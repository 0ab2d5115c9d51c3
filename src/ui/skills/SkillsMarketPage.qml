import QtQuick
import QtQuick.Controls as C
import QtQuick.Layouts
import QtQuick.Templates as T
import Tavrik.Design
import Tavrik.Skills

// The home window's skills section: the catalogue to hand to Claude Code
// and Codex (Discover), the user's own skills (Mine), importing a SKILL.md
// and the gallery link. The header stays in place; only the content below
// it scrolls. The state lives in `model`, made fresh each time the section
// is shown.
Rectangle {
    id: page
    required property SkillsMarketPageModel model
    readonly property bool discover: model.tab === SkillsMarketPageModel.Discover

    color: DS.background
    Component.onCompleted: model.refresh()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: header.implicitHeight + 32 + 16

            Column {
                id: header
                x: 32
                y: 32
                width: parent.width - 64
                spacing: DS.spaceXL

                DSPageHeader {
                    width: parent.width
                    title: "Skills Market"
                    subtitle: "Reviewed skills that teach Claude Code and Codex to use your memory."

                    DSButton {
                        objectName: "marketImport"
                        visible: page.model.canImport
                        text: "Import SKILL.md…"
                        variant: DSButtonStyle.Secondary
                        onClicked: page.model.importSkill()
                    }
                    DSButton {
                        objectName: "marketSubmit"
                        visible: page.model.canSubmit
                        text: "Submit"
                        symbol: "plus"
                        variant: DSButtonStyle.Primary
                        C.ToolTip.text: page.model.submitTip
                        C.ToolTip.visible: hovered
                        C.ToolTip.delay: 600
                        onClicked: page.model.submit()
                    }
                }

                Item {
                    objectName: "marketTabBar"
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
                                    "title": "Discover",
                                    "tab": SkillsMarketPageModel.Discover
                                }, {
                                    "title": "Mine",
                                    "tab": SkillsMarketPageModel.Mine
                                }]
                            T.AbstractButton {
                                id: tabButton
                                required property var modelData
                                readonly property bool selected: page.model.tab === modelData.tab
                                objectName: "marketTab" + modelData.title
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
                                            id: tabTitle
                                            text: tabButton.modelData.title
                                            font: DS.font(DS.BodyMedium)
                                            color: tabButton.selected ? DS.text : DS.textSecondary
                                        }
                                        Text {
                                            objectName: "marketMineCount"
                                            visible: tabButton.modelData.tab === SkillsMarketPageModel.Mine
                                            anchors.baseline: tabTitle.baseline
                                            text: page.model.mineCount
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

                Row {
                    objectName: "marketFilters"
                    visible: page.discover
                    spacing: DS.spaceS

                    TavrikField {
                        objectName: "marketSearch"
                        width: 240
                        anchors.verticalCenter: parent.verticalCenter
                        placeholderText: "Search skills"
                        text: page.model.query
                        onTextEdited: page.model.query = text
                    }
                    Item {
                        width: DS.spaceS
                        height: 1
                    }
                    Repeater {
                        model: ["All"].concat(page.model.categories)
                        T.AbstractButton {
                            id: chipButton
                            required property int index
                            required property string modelData
                            readonly property bool selected: page.model.category === index - 1
                            objectName: "marketChip" + modelData
                            anchors.verticalCenter: parent.verticalCenter
                            implicitWidth: chip.implicitWidth
                            implicitHeight: chip.implicitHeight
                            Accessible.name: modelData
                            Accessible.selected: selected
                            onClicked: page.model.category = index - 1

                            DSChip {
                                id: chip
                                text: chipButton.modelData
                                isOn: chipButton.selected
                            }
                        }
                    }
                }

                DSNotice {
                    objectName: "marketNotConnected"
                    visible: !page.model.toolConnected
                    width: parent.width
                    tone: DSNotice.Info
                    title: "Connect an AI tool first."
                    message: "Skills talk to Tavrik through its server in your AI tool. Connect Claude Code or Codex in Connections."
                }

                DSText {
                    objectName: "marketMessage"
                    visible: page.model.hasMessage
                    width: parent.width
                    role: DS.Small
                    color: DS.textSecondary
                    text: page.model.message
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                }
            }
        }

        C.ScrollView {
            id: scroller
            objectName: "marketContent"
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            clip: true
            C.ScrollBar.vertical.policy: C.ScrollBar.AsNeeded

            Item {
                width: scroller.availableWidth
                implicitHeight: content.implicitHeight + 8 + 32

                ColumnLayout {
                    id: content
                    x: 32
                    y: 8
                    width: parent.width - 64
                    spacing: DS.spaceXL

                    // Discover
                    DSEmptyState {
                        objectName: "marketNoMatch"
                        visible: page.discover && page.model.nothingMatches
                        Layout.fillWidth: true
                        symbol: "puzzlepiece.extension"
                        title: "No skill matches"
                        message: "Try another word or category."
                    }
                    DSSectionHeader {
                        objectName: "marketOfficialHeader"
                        visible: page.discover && officialCards.count > 0
                        title: "Official picks"
                        DSText {
                            role: DS.Caption
                            color: DS.textTertiary
                            text: "Made by Tavrik"
                        }
                    }
                    MarketSkillGrid {
                        visible: page.discover && officialCards.count > 0
                        minimumColumnWidth: 230
                        Repeater {
                            id: officialCards
                            model: page.model.official
                            MarketSkillCard {
                                required property string skillID
                                objectName: "marketOfficialCard"
                                showsBanner: true
                                Layout.fillWidth: true
                                Layout.fillHeight: true
                                Layout.preferredWidth: parent ? parent.cellWidth : 0
                                onClicked: page.model.open(skillID)
                            }
                        }
                    }
                    // With the column's spacing on both sides: 16 more above the header.
                    Item {
                        visible: page.discover && moreCards.count > 0
                        Layout.preferredHeight: 0
                        Layout.preferredWidth: 1
                    }
                    DSSectionHeader {
                        objectName: "marketMoreHeader"
                        visible: page.discover && moreCards.count > 0
                        title: "More skills"
                        DSText {
                            role: DS.Caption
                            color: DS.textTertiary
                            text: "Look back, write and debug with your memory"
                        }
                    }
                    MarketSkillGrid {
                        visible: page.discover && moreCards.count > 0
                        minimumColumnWidth: 280
                        Repeater {
                            id: moreCards
                            model: page.model.more
                            MarketSkillCard {
                                required property string skillID
                                objectName: "marketMoreCard"
                                Layout.fillWidth: true
                                Layout.fillHeight: true
                                Layout.preferredWidth: parent ? parent.cellWidth : 0
                                onClicked: page.model.open(skillID)
                            }
                        }
                    }

                    // Mine
                    DSText {
                        visible: !page.discover
                        Layout.fillWidth: true
                        role: DS.Small
                        color: DS.textSecondary
                        text: "Skills Tavrik wrote from your own work (Agents → Skills). Hand them to your AI tools as SKILL.md files."
                        lineHeight: font.pixelSize + 2 + 1
                        lineHeightMode: Text.FixedHeight
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                    }
                    DSEmptyState {
                        objectName: "marketNoOwnSkills"
                        visible: !page.discover && page.model.mineCount === 0
                        Layout.fillWidth: true
                        symbol: "wand.and.stars"
                        title: "No skills of your own yet"
                        message: "Pick a range in Rewind and press \"Turn into a skill\", or use Agents → Skills."
                    }
                    Column {
                        visible: !page.discover && page.model.mineCount > 0
                        Layout.fillWidth: true
                        Layout.leftMargin: -12
                        Layout.rightMargin: -12

                        Repeater {
                            model: page.model.mine
                            DSListRow {
                                id: ownRow
                                required property int index
                                required property string name
                                required property string description
                                objectName: "marketOwnSkill"
                                width: parent.width
                                title: name
                                subtitle: description
                                leading: DSRowTile {
                                    symbol: "wand.and.stars"
                                    tint: DS.textSecondary
                                }
                                trailing: Row {
                                    spacing: DS.spaceXS
                                    Repeater {
                                        model: page.model.tools
                                        DSButton {
                                            required property int index
                                            required property string modelData
                                            objectName: "marketOwnTo"
                                            text: "To " + modelData
                                            variant: DSButtonStyle.Quiet
                                            size: DSButtonStyle.Small
                                            onClicked: page.model.installOwn(ownRow.index, index)
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    SkillDetailSheet {
        detail: page.model.detail
    }
    SkillImportSheet {
        preview: page.model.importPreview
    }
}
