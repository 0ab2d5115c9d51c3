// A language menu of the side panel: "none" first (detect automatically, or
// don't translate), then the model's languages; `chosen` gets "" or a code.
import QtQuick
import QtQuick.Controls as C
import Tavrik.Meetings.Side

C.Menu {
    id: menu

    required property MeetingSideModel model
    property string noneText
    signal chosen(string code)

    C.MenuItem {
        text: menu.noneText
        onTriggered: menu.chosen("")
    }
    C.MenuSeparator {}
    Instantiator {
        model: menu.model.languages
        delegate: C.MenuItem {
            required property var modelData
            text: modelData.name
            onTriggered: menu.chosen(modelData.code)
        }
        onObjectAdded: (index, item) => menu.insertItem(index + 2, item)
        onObjectRemoved: (index, item) => menu.removeItem(item)
    }
}
