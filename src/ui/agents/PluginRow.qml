import QtQuick
import QtQuick.Controls as C
import QtQuick.Layouts
import QtQuick.Templates as T
import Tavrik.Design
import Tavrik.Agents

// One plugin (its approval badge, Test once approved or Review… until then,
// and the More menu) or one folder that cannot be loaded (its reason and a
// badge, no actions).
ColumnLayout {
    id: row

    required property int index
    required property string name
    required property string subtitle
    required property int approval
    required property string badge
    required property bool isProblem
    property PluginsCardModel card

    readonly property bool approved: !isProblem && approval === PluginListModel.Approved

    objectName: isProblem ? "problemRow" : "pluginRow"
    spacing: 0

    DSListRow {
        Layout.fillWidth: true
        title: row.name
        subtitle: row.subtitle
        isSelected: false
        leading: DSRowTile {
            symbol: row.isProblem ? "exclamationmark.triangle" : "puzzlepiece.extension"
            tint: row.isProblem ? DS.warning : DS.textSecondary
        }
        trailing: RowLayout {
            spacing: DS.spaceS

            DSBadge {
                objectName: "approvalBadge"
                Layout.alignment: Qt.AlignVCenter
                text: row.badge
                tone: row.isProblem || !row.approved ? DSBadge.Warning : DSBadge.Success
            }
            DSButton {
                objectName: "testButton"
                visible: row.approved
                text: "Test"
                variant: DSButtonStyle.Quiet
                size: DSButtonStyle.Small
                onClicked: row.card.test(row.index)
            }
            DSButton {
                objectName: "reviewButton"
                visible: !row.isProblem && !row.approved && row.card.canManage
                text: "Review\u2026"
                variant: DSButtonStyle.Secondary
                size: DSButtonStyle.Small
                onClicked: row.card.startReview(row.index)
            }
            TavrikMenu {
                id: more
                objectName: "moreMenu"
                visible: !row.isProblem
                Layout.alignment: Qt.AlignVCenter
                symbol: "ellipsis"
                chevron: false
                variant: TavrikMenuStyle.Quiet
                T.ToolTip.text: "More"
                T.ToolTip.visible: more.hovered
                T.ToolTip.delay: 600
                Accessible.name: "More"
                menu: C.Menu {
                    C.MenuItem {
                        objectName: "revealItem"
                        text: "Show in File Manager"
                        visible: row.card.canReveal
                        height: visible ? implicitHeight : 0
                        onTriggered: row.card.revealProgram(row.index)
                    }
                    C.MenuItem {
                        objectName: "reviewItem"
                        text: "Review program\u2026"
                        onTriggered: row.card.startReview(row.index)
                    }
                    C.MenuItem {
                        objectName: "revokeItem"
                        text: "Revoke approval"
                        visible: row.approved
                        height: visible ? implicitHeight : 0
                        onTriggered: row.card.revoke(row.index)
                    }
                    C.MenuSeparator {
                        visible: row.card.canManage
                        height: visible ? implicitHeight : 0
                    }
                    C.MenuItem {
                        objectName: "trashItem"
                        text: "Move to Trash"
                        visible: row.card.canManage
                        height: visible ? implicitHeight : 0
                        onTriggered: row.card.moveToTrash(row.index)
                    }
                }
            }
        }
    }
}
