import QtQuick
import QtQuick.Layouts
import Tavrik.Design
import Tavrik.Home

// One row of the brain page: a memory with its Forget button, or an
// artifact or an error that opens its sheet when clicked. Never selected.
DSListRow {
    id: row
    property string symbol
    property int tone: BrainRowsModel.Secondary
    property string badge
    property bool forgettable: false

    signal activated
    signal forgetRequested

    isSelected: false
    leading: DSRowTile {
        symbol: row.symbol
        tint: row.tone === BrainRowsModel.Warning ? DS.warning : row.tone === BrainRowsModel.Success ? DS.success : DS.textSecondary
    }
    trailing: [
        DSBadge {
            visible: !row.forgettable
            text: row.badge
            tone: row.tone === BrainRowsModel.Warning ? DSBadge.Warning : row.tone === BrainRowsModel.Success ? DSBadge.Success : DSBadge.Neutral
        },
        DSButton {
            objectName: "brainForget"
            visible: row.forgettable
            text: "Forget"
            variant: DSButtonStyle.Quiet
            size: DSButtonStyle.Small
            onClicked: row.forgetRequested()
        }
    ]

    TapHandler {
        enabled: !row.forgettable
        onTapped: row.activated()
    }
}
