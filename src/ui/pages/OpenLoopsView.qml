import QtQuick

// Placeholder: the open-loops tab is being built.
Item {
    property var model: null
    implicitHeight: 40
}
