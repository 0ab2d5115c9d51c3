import QtQuick
import Tavrik.Design

// A pop-up choice among (value, title) options that writes the chosen value
// into `selection`; always drawn with a chevron in its own `variant`.
TavrikComboBox {
    id: picker
    // [{ value, title }] in display order; values are distinct.
    property var options: []
    property var selection

    model: options
    textRole: "title"
    valueRole: "value"
    currentIndex: count > 0 ? indexOfValue(selection) : -1
    onActivated: index => picker.selection = valueAt(index)
}
