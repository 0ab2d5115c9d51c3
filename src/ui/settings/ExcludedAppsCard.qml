import QtQuick
import QtQuick.Layouts
import Tavrik.Design
import Tavrik.Settings

// The "Excluded apps" card: apps never captured, each with its icon, and a
// picker of the installed applications (filter, several at once).
Item {
    id: root

    required property ExclusionListModel model

    implicitWidth: 560
    implicitHeight: card.implicitHeight

    SettingsCard {
        id: card

        anchors.left: parent.left
        anchors.right: parent.right
        title: "Excluded apps"

        SettingsNote {
            text: "These apps are never captured or stored. Tavrik looks away whenever one of them is in front."
        }
        SettingsNote {
            objectName: "wholeDisplayNote"
            visible: root.model.wholeDisplayOnly
            text: "On Wayland, Tavrik cannot tell where other windows are, so an excluded app's window next to the one in front is stored with the rest of the screen unless you pause recording. Recording still pauses while an excluded app is in front."
        }
        Repeater {
            model: root.model.rows

            ColumnLayout {
                required property var modelData
                Layout.fillWidth: true
                spacing: DS.spaceL

                DSDivider {}
                ExclusionRow {
                    objectName: "exclusionRow"
                    title: modelData.title
                    onRemove: root.model.remove(modelData.value)

                    Image {
                        width: 20
                        height: 20
                        sourceSize: Qt.size(40, 40)
                        source: "image://appicon/" + encodeURIComponent(modelData.icon)
                    }
                }
            }
        }
        DSButton {
            objectName: "addAppButton"
            text: "Add app…"
            variant: DSButtonStyle.Secondary
            size: DSButtonStyle.Small
            onClicked: picker.open()
        }
    }

    InstalledAppPicker {
        id: picker

        source: root.model
        title: "Choose an app Tavrik should never watch"
        onChosen: ids => root.model.addApps(ids)
    }
}
