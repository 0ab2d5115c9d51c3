import QtQuick
import QtQuick.Layouts
import Tavrik.Design

// One row of the brain page: a memory with its Forget button, or an
// artifact or an error that opens its sheet when clicked. Never selected.
DSListRow {
    id: row
    property string symbol
    property string tone: "secondary"
    property string badge
    property bool forgettable: false

    signal activated
    signal forgetRequested

    isSelected: false
    leading: DSRowTile {
        symbol: row.symbol
        tint: row.tone === "warning" ? DS.warning : row.tone === "success" ? DS.success : DS.textSecondary
    }
    trailing: [
        DSBadge {
            visible: !row.forgettable
            text: row.badge
            tone: row.tone === "warning" ? DSBadge.Warning : row.tone === "success" ? DSBadge.Success : DSBadge.Neutral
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
