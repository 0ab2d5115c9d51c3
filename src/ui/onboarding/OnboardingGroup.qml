import QtQuick
import QtQuick.Layouts
import Tavrik.Design

// A card of rows with an optional label above it. The steps put a DSDivider
// between consecutive rows.
ColumnLayout {
    id: group
    property string label
    default property alias content: rows.data

    Layout.fillWidth: true
    spacing: 6

    DSGroupLabel {
        visible: group.label.length > 0
        text: group.label
        Layout.leftMargin: 2
        Layout.rightMargin: 2
        Layout.fillWidth: true
    }
    Rectangle {
        Layout.fillWidth: true
        implicitHeight: rows.implicitHeight + 24
        color: DS.surface
        radius: 10
        border.width: 1
        border.color: DS.border

        ColumnLayout {
            id: rows
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            anchors.topMargin: 12
            anchors.bottomMargin: 12
            spacing: 12
        }
    }
}
