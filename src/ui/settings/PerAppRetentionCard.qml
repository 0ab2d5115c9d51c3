import QtQuick
import QtQuick.Controls as C
import QtQuick.Layouts
import Tavrik.Design
import Tavrik.Settings

// The "Keep less for some apps" card: apps whose text goes sooner, and the
// row that adds one.
Item {
    id: root

    required property PerAppRetentionCardModel model

    implicitWidth: 560
    implicitHeight: card.implicitHeight
    // Every time the card comes on screen.
    Component.onCompleted: if (visible) model.loadApps()
    onVisibleChanged: if (visible) model.loadApps()

    SettingsCard {
        id: card

        anchors.left: parent.left
        anchors.right: parent.right
        title: "Keep less for some apps"

        SettingsNote {
            text: "Text from these apps is forgotten sooner than the rest. Pictures follow the general window."
        }
        Repeater {
            model: root.model.rows

            ColumnLayout {
                required property var modelData
                Layout.fillWidth: true
                spacing: DS.spaceL

                DSDivider {}
                ExclusionRow {
                    objectName: "appRetentionRow"
                    title: modelData.title
                    trailingText: modelData.trailing
                    onRemove: root.model.remove(modelData.id)

                    Image {
                        width: 20
                        height: 20
                        sourceSize: Qt.size(40, 40)
                        source: "image://appicon/" + encodeURIComponent(modelData.id)
                    }
                }
            }
        }
        RowLayout {
            spacing: DS.spaceM

            TavrikMenu {
                objectName: "appMenu"
                text: root.model.chosenTitle
                variant: TavrikMenuStyle.Bordered
                chevron: true
                menu: C.Menu {
                    id: appMenu
                    Instantiator {
                        model: root.model.apps
                        delegate: C.MenuItem {
                            required property var modelData
                            text: modelData.name
                            onTriggered: root.model.chosen = modelData.id
                        }
                        onObjectAdded: (index, item) => appMenu.insertItem(index, item)
                        onObjectRemoved: (index, item) => appMenu.removeItem(item)
                    }
                }
            }
            SegmentPicker {
                objectName: "daysPicker"
                items: [{ "value": 1, "title": "1 day" }, { "value": 3, "title": "3 days" }, { "value": 7, "title": "7 days" }]
                selection: root.model.days
                onSelect: value => root.model.days = value
            }
            DSButton {
                objectName: "addButton"
                text: "Add"
                variant: DSButtonStyle.Secondary
                size: DSButtonStyle.Small
                enabled: root.model.chosen.length > 0
                onClicked: root.model.add()
            }
        }
    }
}
