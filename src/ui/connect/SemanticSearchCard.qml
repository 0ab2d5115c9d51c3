import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrik.Design
import Tavrik.Connect

// The "Search by meaning" card of the Models settings: the switch and how
// far the memories are indexed.
Item {
    id: root

    required property SemanticSearchCardModel model

    implicitWidth: 520
    implicitHeight: card.implicitHeight
    Component.onCompleted: if (visible) model.refresh()
    onVisibleChanged: if (visible) model.refresh()

    DSGroup {
        id: card

        anchors.left: parent.left
        anchors.right: parent.right
        label: "Search by meaning"

        DSSettingRow {
            title: "Semantic search"
            detail: "Every memory gets a sentence vector from a model on this computer, so \u201Cthe pricing table\u201D also finds a page that never says those words. Results found this way are tagged \u201Crelated\u201D; Ask Tavrik uses them too."

            Switch {
                objectName: "semanticSwitch"
                checked: root.model.switchOn
                enabled: root.model.switchEnabled
                Accessible.name: "Semantic search"
                onToggled: root.model.switchOn = checked
            }
        }
        Repeater {
            model: root.model.rows

            ColumnLayout {
                required property var modelData
                Layout.fillWidth: true
                spacing: DS.spaceM

                DSDivider {
                    Layout.fillWidth: true
                }
                ModelPackageRow {
                    model: parent.modelData
                }
            }
        }
        ConnectNote {
            objectName: "semanticStatus"
            text: root.model.statusLine
        }
    }
}
