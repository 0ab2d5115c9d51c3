// The notes tab: the summary template menu and the notes editor.
import QtQuick
import QtQuick.Controls as C
import QtQuick.Layouts
import Tavrik.Design
import Tavrik.Meetings.Side

ColumnLayout {
    id: tab

    required property MeetingSideModel model

    objectName: "notesTab"
    spacing: DS.spaceM

    C.Menu {
        id: templateMenu
        Instantiator {
            model: tab.model.templates
            delegate: C.MenuItem {
                id: templateItem
                required property var modelData
                text: modelData.title
                implicitHeight: templateText.implicitHeight + DS.spaceM
                onTriggered: tab.model.chooseTemplate(modelData.value)
                contentItem: Column {
                    id: templateText
                    DSText {
                        role: DS.Body
                        text: templateItem.modelData.title
                        textFormat: Text.PlainText
                    }
                    Text {
                        text: templateItem.modelData.description
                        font: DS.font(DS.Caption)
                        color: DS.textSecondary
                        textFormat: Text.PlainText
                    }
                }
            }
            onObjectAdded: (index, item) => templateMenu.insertItem(index, item)
            onObjectRemoved: (index, item) => templateMenu.removeItem(item)
        }
    }

    RowLayout {
        Layout.fillWidth: true
        Text {
            text: "Your notes lead the summary."
            font: DS.font(DS.Small)
            color: DS.textSecondary
            textFormat: Text.PlainText
        }
        Item {
            Layout.fillWidth: true
        }
        SideMenuButton {
            objectName: "templateMenu"
            symbol: "doc.text"
            text: tab.model.templateTitle
            tooltip: tab.model.templateTooltip
            menu: templateMenu
        }
    }
    Rectangle {
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.minimumHeight: 80
        radius: DS.radiusControl
        color: DS.surface
        border.width: 1
        border.color: DS.borderStrong

        Flickable {
            id: notesScroll
            anchors.fill: parent
            anchors.margins: 1
            clip: true
            contentWidth: width
            contentHeight: notesEditor.implicitHeight
            boundsBehavior: Flickable.StopAtBounds

            TextEdit {
                id: notesEditor
                objectName: "notesEditor"
                width: notesScroll.width
                padding: DS.spaceM
                text: tab.model.notes
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.PlainText
                font: DS.font(DS.Body)
                color: DS.text
                selectByMouse: true
                selectionColor: DS.accentSoft
                selectedTextColor: DS.text
                onTextChanged: if (text !== tab.model.notes)
                    tab.model.editNotes(text)
            }
        }
        MouseArea {
            anchors.fill: parent
            z: -1
            onClicked: notesEditor.forceActiveFocus()
        }
        Text {
            objectName: "notesPlaceholder"
            visible: tab.model.notes.length === 0
            x: 13
            y: DS.spaceM
            width: parent.width - 26
            text: "A few words are enough: names, numbers, what matters to you."
            font: DS.font(DS.Body)
            color: DS.textTertiary
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }
    }
}
