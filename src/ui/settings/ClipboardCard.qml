import QtQuick
import QtQuick.Layouts
import Tavrik.Design
import Tavrik.Settings

// The "Copied text" card: whether copied text becomes a memory.
Item {
    id: root

    required property SettingSwitchesModel model

    implicitWidth: 560
    implicitHeight: card.implicitHeight

    SettingsCard {
        id: card

        anchors.left: parent.left
        anchors.right: parent.right
        title: "Copied text"

        DSSettingRow {
            title: "Remember what I copy"
            detail: "Text you copy while recording becomes a memory (search is:copied). Items marked concealed by password managers, copies from excluded apps and anything that looks like a secret are skipped."

            TavrikSwitch {
                objectName: "rememberClipboardSwitch"
                text: "Remember what I copy"
                checked: root.model.values.rememberClipboard === true
                onToggled: root.model.setValue("rememberClipboard", checked)
            }
        }
    }
}
