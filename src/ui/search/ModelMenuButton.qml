import QtQuick
import QtQuick.Controls as C
import Tavrik.Search

// The answering back end with its menu: the back ends, the chosen one
// checked, and the settings' models page.
QuietMenuButton {
    id: button
    required property SearchModelMenu modelMenu

    text: modelMenu.title
    symbol: "cpu"
    tooltip: modelMenu.available ? "The model that answers" : "No model is ready: pick one"
    menu: C.Menu {
        id: menu
        Instantiator {
            model: button.modelMenu.backends
            delegate: C.MenuItem {
                required property string title
                required property bool current
                required property int index
                text: title
                checkable: true
                checked: current
                onTriggered: button.modelMenu.choose(index)
            }
            onObjectAdded: (index, item) => menu.insertItem(index, item)
            onObjectRemoved: (index, item) => menu.removeItem(item)
        }
        C.MenuSeparator {}
        C.MenuItem {
            text: "Models…"
            onTriggered: button.modelMenu.openSettings()
        }
    }
}
