import QtQuick
import QtQuick.Layouts
import Tavrik.Design

// A settings card: its title above a box whose rows are laid out top to
// bottom, 12 apart. Rules between rows come only from the rows' own dividers.
ColumnLayout {
    id: card
    required property string title
    default property alias content: rows.data

    spacing: DS.spaceS
    Layout.fillWidth: true

    DSGroupLabel {
        objectName: "settingsCardTitle"
        Layout.leftMargin: DS.spaceXXS
        Layout.rightMargin: DS.spaceXXS
        Layout.fillWidth: true
        text: card.title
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
