import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Tavrik.Design

// A clickable row of the panel in the look of a menu item: 6 outside the
// highlight, which fades in over 0.1 s while the pointer is over the row or
// it is pressed, and nothing else changes on a press. `contentItem` is the
// label; PanelRowLabel is the usual one.
T.AbstractButton {
    id: row

    // The label's height: 28 for the panel's rows, 22 for a moment.
    property int rowHeight: 28

    Layout.fillWidth: true
    Layout.leftMargin: DS.spaceS
    Layout.rightMargin: DS.spaceS
    implicitHeight: rowHeight
    hoverEnabled: true
    padding: 0
    Accessible.name: text

    background: Rectangle {
        objectName: "highlight"
        radius: DS.radiusControl
        color: DS.hover
        opacity: row.hovered || row.down || row.visualFocus ? 1 : 0
        Behavior on opacity {
            NumberAnimation {
                duration: DS.quickDuration
                easing.type: Easing.OutQuad
            }
        }
    }
}
