import QtQuick
import QtQuick.Controls as C
import QtQuick.Layouts
import QtQuick.Templates as T
import Tavrik.Design
import Tavrik.Agents

// One agent: a divider before all but the first, the row (switch, trigger
// symbol, name, when it runs and where its output goes, Run now, More and
// the runs chevron), then either its open runs or the line of its last run.
ColumnLayout {
    id: entry

    required property int index
    required property string name
    required property string subtitle
    required property string symbol
    required property bool agentEnabled
    required property string runButtonText
    required property bool runEnabled
    required property bool expanded
    required property bool hasRuns
    required property bool lastRunFailed
    required property string lastRunText
    property WorkflowsCardModel card

    objectName: "agentRow"
    spacing: 0

    DSDivider {
        visible: entry.index > 0
        Layout.leftMargin: DS.spaceL
        Layout.rightMargin: DS.spaceL
    }

    ColumnLayout {
        Layout.fillWidth: true
        spacing: DS.spaceS

        DSListRow {
            title: entry.name
            subtitle: entry.subtitle
            isSelected: false
            leading: RowLayout {
                spacing: DS.spaceL

                TavrikSwitch {
                    objectName: "agentSwitch"
                    text: entry.name
                    checked: entry.agentEnabled
                    onToggled: entry.card.setEnabled(entry.index, checked)
                }
                DSRowTile {
                    objectName: "triggerTile"
                    symbol: entry.symbol
                    tint: DS.textSecondary
                }
            }
            trailing: RowLayout {
                spacing: DS.spaceXXS

                DSButton {
                    objectName: "runNow"
                    visible: entry.card.canRun
                    text: entry.runButtonText
                    variant: DSButtonStyle.Quiet
                    size: DSButtonStyle.Small
                    enabled: entry.runEnabled
                    onClicked: entry.card.runNow(entry.index)
                }
                TavrikMenu {
                    objectName: "moreMenu"
                    symbol: "ellipsis"
                    chevron: false
                    variant: TavrikMenuStyle.Quiet
                    Accessible.name: "More"
                    T.ToolTip.text: "More"
                    T.ToolTip.visible: hovered
                    T.ToolTip.delay: 600
                    menu: C.Menu {
                        C.MenuItem {
                            objectName: "editAgent"
                            text: "Edit"
                            onTriggered: entry.card.edit(entry.index)
                        }
                        C.MenuItem {
                            objectName: "exportAgent"
                            text: "Export as .md…"
                            visible: entry.card.canExport
                            height: visible ? implicitHeight : 0
                            onTriggered: entry.card.exportAgent(entry.index)
                        }
                        C.MenuSeparator {}
                        C.MenuItem {
                            id: deleteItem
                            objectName: "deleteAgent"
                            text: "Delete"
                            contentItem: Text {
                                text: deleteItem.text
                                font: DS.font(DS.Body)
                                color: DS.danger
                                verticalAlignment: Text.AlignVCenter
                                textFormat: Text.PlainText
                            }
                            onTriggered: entry.card.remove(entry.index)
                        }
                    }
                }
                DSIconButton {
                    objectName: "runsToggle"
                    small: true
                    symbol: entry.expanded ? "chevron.up" : "chevron.down"
                    label: entry.expanded ? "Hide runs" : "Show runs"
                    enabled: entry.hasRuns
                    onClicked: entry.card.toggleExpanded(entry.index)
                }
            }
        }

        ColumnLayout {
            objectName: "runViews"
            visible: entry.expanded
            Layout.fillWidth: true
            Layout.leftMargin: DS.spaceL
            Layout.rightMargin: DS.spaceL
            Layout.bottomMargin: DS.spaceM
            spacing: DS.spaceM

            Repeater {
                model: entry.expanded ? entry.card.runs : null

                RunView {
                    card: entry.card
                    Layout.fillWidth: true
                }
            }
        }

        RowLayout {
            objectName: "lastRun"
            visible: !entry.expanded && entry.hasRuns
            Layout.fillWidth: true
            Layout.leftMargin: 96
            Layout.bottomMargin: DS.spaceM
            spacing: DS.spaceS

            DSBadge {
                objectName: "lastRunStatus"
                text: entry.lastRunFailed ? "Failed" : "Done"
                tone: entry.lastRunFailed ? DSBadge.Danger : DSBadge.Success
            }
            Text {
                objectName: "lastRunText"
                Layout.fillWidth: true
                text: entry.lastRunText
                font: DS.font(DS.Caption)
                color: DS.textTertiary
                elide: Text.ElideRight
                textFormat: Text.PlainText
                Component.onCompleted: font.features = {
                    "tnum": 1
                }
            }
        }
    }
}
