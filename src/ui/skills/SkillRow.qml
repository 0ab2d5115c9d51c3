import QtQuick
import QtQuick.Layouts
import Tavrik.Design

// One skill: its list row with the four row buttons, and when expanded its
// Markdown source and where it came from.
ColumnLayout {
    id: row

    required property string name
    required property string description
    required property string body
    required property string caption
    required property bool expanded

    signal toggleRequested
    signal editRequested
    signal copyRequested
    signal deleteRequested

    spacing: DS.spaceS

    DSListRow {
        Layout.fillWidth: true
        title: row.name
        subtitle: row.description
        isSelected: false
        leading: DSRowTile {
            symbol: "wand.and.stars"
            tint: DS.textSecondary
        }
        trailing: RowLayout {
            spacing: DS.spaceXXS

            DSIconButton {
                objectName: "skillEdit"
                small: true
                symbol: "pencil"
                label: "Edit"
                onClicked: row.editRequested()
            }
            DSIconButton {
                objectName: "skillCopy"
                small: true
                symbol: "doc.on.doc"
                label: "Copy as Markdown"
                onClicked: row.copyRequested()
            }
            DSIconButton {
                objectName: "skillDelete"
                small: true
                symbol: "trash"
                label: "Delete"
                onClicked: row.deleteRequested()
            }
            DSIconButton {
                objectName: "skillToggle"
                small: true
                symbol: row.expanded ? "chevron.up" : "chevron.down"
                label: row.expanded ? "Hide the steps" : "Show the steps"
                onClicked: row.toggleRequested()
            }
        }

        TapHandler {
            onTapped: row.toggleRequested()
        }
    }

    Rectangle {
        visible: row.expanded
        Layout.fillWidth: true
        Layout.leftMargin: DS.spaceL
        Layout.rightMargin: DS.spaceL
        implicitHeight: bodyText.implicitHeight + 2 * DS.spaceL
        radius: DS.radiusControl
        color: DS.sunken

        DSSelectableText {
            id: bodyText
            objectName: "skillBody"
            x: DS.spaceL
            y: DS.spaceL
            width: parent.width - 2 * DS.spaceL
            font: DS.font(DS.Body)
            text: row.body
        }
    }

    DSText {
        visible: row.expanded
        Layout.fillWidth: true
        Layout.leftMargin: DS.spaceL
        Layout.rightMargin: DS.spaceL
        Layout.bottomMargin: DS.spaceM
        role: DS.Caption
        color: DS.textTertiary
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        text: row.caption
    }
}
