import QtQuick
import Tavrik.Settings

// The "Translation" card of the models page: what translates here.
Item {
    implicitWidth: 560
    implicitHeight: card.implicitHeight

    SettingsCard {
        id: card

        anchors.left: parent.left
        anchors.right: parent.right
        title: "Translation"

        SettingsNote {
            objectName: "translationNote"
            text: "Meetings and the side panel translate with the answer model. This computer has no on-device system translation."
        }
    }
}
