import QtQuick
import QtQuick.Layouts
import Tavrik.Design
import Tavrik.Agents

// One stored run in a rounded box: when it ran and how it ended, with Copy;
// its steps as flow chips; and its output, folded to six lines with
// "Show all" when it is long. The output can be selected.
Rectangle {
    id: run

    required property int index
    required property string ranAtText
    required property bool failed
    required property string output
    required property bool isLong
    required property bool open
    required property string toggleText
    required property var steps
    property WorkflowsCardModel card

    objectName: "runView"
    implicitHeight: content.implicitHeight + 2 * DS.spaceM
    radius: DS.radiusCard
    color: DS.background
    border.width: 1
    border.color: DS.border

    FontMetrics {
        id: metrics
        font: DS.font(DS.Body)
    }

    ColumnLayout {
        id: content
        x: DS.spaceL
        y: DS.spaceM
        width: parent.width - 2 * DS.spaceL
        spacing: DS.spaceM

        RowLayout {
            Layout.fillWidth: true
            spacing: DS.spaceS

            Text {
                objectName: "runRanAt"
                text: run.ranAtText
                font: DS.font(DS.Caption)
                color: DS.textTertiary
                textFormat: Text.PlainText
                Component.onCompleted: font.features = {
                    "tnum": 1
                }
            }
            DSBadge {
                objectName: "runStatus"
                text: run.failed ? "Failed" : "Done"
                tone: run.failed ? DSBadge.Danger : DSBadge.Success
            }
            Item {
                Layout.fillWidth: true
            }
            DSButton {
                objectName: "copyOutput"
                visible: run.card.canCopy
                text: "Copy"
                variant: DSButtonStyle.Quiet
                size: DSButtonStyle.Small
                onClicked: run.card.copyOutput(run.index)
            }
        }
        FlowChips {
            steps: run.steps
        }
        // Folded by clipping rather than eliding, so the text stays selectable.
        Item {
            objectName: "runOutputFrame"
            Layout.fillWidth: true
            implicitHeight: run.open ? output.implicitHeight : Math.min(output.implicitHeight, output.foldedHeight)
            clip: true

            DSSelectableText {
                id: output
                objectName: "runOutput"
                readonly property real foldedHeight: topPadding + 6 * metrics.lineSpacing
                width: parent.width
                text: run.output
                font: DS.font(DS.Body)
                color: DS.text
            }
        }
        DSButton {
            objectName: "toggleOutput"
            visible: run.isLong
            text: run.toggleText
            variant: DSButtonStyle.Quiet
            size: DSButtonStyle.Small
            onClicked: run.card.toggleOpen(run.index)
        }
    }
}
