import QtQuick
import QtQuick.Templates as T
import Tavrik.Design

// A wrapping row of chips, three rows' room per three items; each chip hands
// its position to `activated`.
Item {
    id: chips
    // [{label: string, color: color}]
    property var items: []

    signal activated(int index)

    implicitHeight: Math.floor((items.length + 2) / 3) * 26

    Flow {
        width: chips.width
        spacing: DS.spaceXS

        Repeater {
            model: chips.items
            DSChip {
                id: chip
                required property var modelData
                required property int index
                text: modelData.label
                color: modelData.color
                HoverHandler {
                    id: chipHover
                }
                TapHandler {
                    onTapped: chips.activated(chip.index)
                }
                T.ToolTip.text: "Show this moment"
                T.ToolTip.visible: chipHover.hovered
                T.ToolTip.delay: 600
            }
        }
    }
}
