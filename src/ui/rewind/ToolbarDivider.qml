import QtQuick
import Tavrik.Design

// The thin bar between groups of toolbar buttons.
Item {
    implicitWidth: 13
    implicitHeight: 16

    Rectangle {
        x: 6
        width: 1
        height: 16
        anchors.verticalCenter: parent.verticalCenter
        color: DS.border
    }
}
