import QtQuick
import QtQuick.Layouts
import Tavrik.Design

// A box of rows on the surface colour with an optional caption 6 above it.
// Rows (DSSettingRow, DSListRow, DSDivider) fill the box's width.
ColumnLayout {
    id: group
    property string label
    default property alias content: rows.data

    spacing: DS.spaceS
    Layout.fillWidth: true

    DSGroupLabel {
        visible: group.label.length > 0
        Layout.leftMargin: DS.spaceXXS
        Layout.rightMargin: DS.spaceXXS
        Layout.fillWidth: true
        text: group.label
    }
    Rectangle {
        Layout.fillWidth: true
        implicitWidth: rows.implicitWidth + 32
        implicitHeight: rows.implicitHeight + 24
        radius: DS.radiusCard
        color: DS.surface
        border.width: 1
        border.color: DS.border

        ColumnLayout {
            id: rows
            x: 16
            y: 12
            width: parent.width - 32
            spacing: DS.spaceL
        }
    }
}
