import QtQuick
import QtQuick.Templates as T
import Tavrik.Design
import Tavrik.Agents

// The steps of one run on one line, joined by short connectors: a failed
// step's chip is ringed in the danger colour, a skipped one is faded; the
// step's detail is its tooltip. Never wraps or scrolls.
Row {
    id: chips

    // {name, state, symbol, detail} per step, in order.
    required property var steps

    spacing: DS.spaceXS

    Repeater {
        model: chips.steps

        Row {
            id: step

            required property int index
            required property var modelData

            spacing: DS.spaceXS

            Rectangle {
                objectName: "flowConnector"
                visible: step.index > 0
                anchors.verticalCenter: parent.verticalCenter
                width: 8
                height: 1
                color: DS.borderStrong
            }
            DSChip {
                objectName: "flowChip"
                text: step.modelData.name
                symbol: step.modelData.symbol
                opacity: step.modelData.state === RunListModel.Skipped ? 0.6 : 1
                T.ToolTip.text: step.modelData.detail
                T.ToolTip.visible: pointer.hovered && step.modelData.detail.length > 0
                T.ToolTip.delay: 600

                HoverHandler {
                    id: pointer
                }
                Rectangle {
                    objectName: "failedRing"
                    visible: step.modelData.state === RunListModel.Failed
                    anchors.fill: parent
                    radius: height / 2
                    color: "transparent"
                    border.width: 1
                    border.color: DS.danger
                }
            }
        }
    }
}
