import QtQuick
import QtQuick.Layouts
import Tavrik.Design

// One row of a step's card: the tile (a checkmark once done, the accent
// while focused), the title and detail, and the trailing control. A tap
// anywhere on the row reaches `tapped`; the control takes its own clicks.
RowLayout {
    id: row
    property string symbol
    property string title
    property string detail
    property bool focused: false
    property bool done: false
    default property alias trailing: setting.control

    signal tapped

    Layout.fillWidth: true
    spacing: 12

    DSRowTile {
        symbol: row.done ? "checkmark" : row.symbol
        tint: row.done ? DS.success : (row.focused ? DS.accent : DS.textSecondary)
        Behavior on tint {
            enabled: PipAnimations.active
            ColorAnimation {
                duration: 180
                easing.type: Easing.OutCubic
            }
        }
    }
    DSSettingRow {
        id: setting
        title: row.title
        detail: row.detail
    }

    TapHandler {
        onTapped: row.tapped()
    }
}
