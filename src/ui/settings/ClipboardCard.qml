import QtQuick
import QtQuick.Layouts
import Tavrik.Design
import Tavrik.Settings

// The "Copied text" card: whether copied text becomes a memory, and a note
// where the desktop keeps the clipboard to itself.
Item {
    id: root

    required property ClipboardSettingsModel model

    implicitWidth: 560
    implicitHeight: card.implicitHeight

    SettingsCard {
        id: card

        anchors.left: parent.left
        anchors.right: parent.right
        title: "Copied text"

        SettingsNote {
            objectName: "clipboardUnavailableNote"
            visible: !root.model.desktopSharesClipboard
            text: "Copied text is not remembered on this desktop: it does not let apps read the clipboard in the background."
        }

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
