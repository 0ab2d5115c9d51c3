import QtQuick
import QtQuick.Controls as C
import QtQuick.Layouts
import Tavrik.Design
import Tavrik.Skills

// The custom tools card: what a custom tool is, one row per stored tool (with
// its try panel under the row being tried), then New tool, the templates and
// the reconnect note. The editor opens as a sheet over the window. The list is
// read again whenever the card is shown.
DSGroup {
    id: root

    required property CustomToolsCardModel model

    label: model.title
    Component.onCompleted: model.reload()
    onVisibleChanged: if (visible) model.reload()

    Text {
        objectName: "toolsNote"
        Layout.fillWidth: true
        text: root.model.note
        font: DS.font(DS.Small)
        lineHeight: font.pixelSize + 1 + 3
        lineHeightMode: Text.FixedHeight
        color: DS.textSecondary
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
    }

    Repeater {
        model: root.model.tools

        CustomToolRow {
            card: root.model
            Layout.fillWidth: true
        }
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: DS.spaceM

        DSButton {
            objectName: "newToolButton"
            text: "New tool"
            variant: DSButtonStyle.Secondary
            size: DSButtonStyle.Small
            onClicked: root.model.newTool()
        }
        TavrikMenu {
            objectName: "templatesMenu"
            text: "Templates"
            variant: TavrikMenuStyle.Quiet
            menu: C.Menu {
                id: templatesMenu
                Instantiator {
                    model: root.model.templates
                    delegate: C.MenuItem {
                        required property int index
                        required property string modelData
                        text: modelData
                        onTriggered: root.model.addTemplate(index)
                    }
                    onObjectAdded: (index, item) => templatesMenu.insertItem(index, item)
                    onObjectRemoved: (index, item) => templatesMenu.removeItem(item)
                }
            }
        }
        Item {
            Layout.fillWidth: true
        }
        Text {
            objectName: "reconnectNote"
            Layout.fillWidth: true
            Layout.maximumWidth: implicitWidth
            horizontalAlignment: Text.AlignRight
            text: root.model.reconnectNote
            font: DS.font(DS.Caption)
            color: DS.textTertiary
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }
    }

    CustomToolEditorSheet {
        editor: root.model.editor
    }
}
