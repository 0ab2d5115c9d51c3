import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrik.Design
import Tavrik.Connect

// The "Screen for AI tools" card of the Connect settings: a warning notice,
// the switch row, and an info notice while the switch is on but the local API
// is off.
Item {
    id: root

    required property ScreenForAICardModel model

    // The page gives the card its width; this is only its width on its own.
    implicitWidth: 520
    implicitHeight: card.implicitHeight

    DSGroup {
        id: card

        anchors.left: parent.left
        anchors.right: parent.right
        label: root.model.title

        DSNotice {
            objectName: "warningNotice"
            tone: DSNotice.Warning
            title: root.model.warningTitle
            message: root.model.warningMessage
        }

        DSSettingRow {
            title: root.model.switchTitle
            detail: root.model.switchDetail

            // The row's title is the switch's label, for screen readers only.
            Switch {
                objectName: "accessSwitch"
                checked: root.model.switchOn
                Accessible.name: root.model.switchTitle
                onToggled: root.model.switchOn = checked
            }
        }

        DSNotice {
            objectName: "connectNotice"
            visible: root.model.showsConnectNotice
            tone: DSNotice.Info
            title: root.model.connectTitle
            message: root.model.connectMessage
        }
    }
}
