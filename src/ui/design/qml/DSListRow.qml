import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Tavrik.Design

// A selectable row: leading view, a one-line title and optional subtitle,
// trailing view. The caller sets `isSelected` and handles clicks (children
// such as a TapHandler go onto the row). A subtitle, even an empty one,
// makes the row 48 high instead of 36.
Item {
    id: row
    property string title
    property var subtitle: undefined
    property bool isSelected: false
    property alias leading: leadingSlot.data
    property alias trailing: trailingSlot.data
    property bool hover: pointer.hovered
    readonly property bool hasSubtitle: subtitle !== undefined && subtitle !== null

    implicitWidth: content.implicitWidth + 24
    implicitHeight: Math.max(hasSubtitle ? 48 : 36, content.implicitHeight + 12)
    Layout.fillWidth: true
    T.ToolTip.text: title
    T.ToolTip.visible: pointer.hovered && title.length > 0
    T.ToolTip.delay: 600

    HoverHandler {
        id: pointer
    }
    Rectangle {
        anchors.fill: parent
        radius: DS.radiusCard
        color: row.isSelected ? DS.accentSoft : row.hover ? DS.hover : "transparent"
    }
    RowLayout {
        id: content
        x: 12
        width: parent.width - 24
        anchors.verticalCenter: parent.verticalCenter
        spacing: DS.spaceL

        // An empty slot takes no room and no spacing.
        Row {
            id: leadingSlot
            visible: children.length > 0
            Layout.alignment: Qt.AlignVCenter
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 1
            Text {
                Layout.fillWidth: true
                text: row.title
                font: DS.font(DS.BodyStrong)
                color: DS.text
                elide: Text.ElideRight
                maximumLineCount: 1
                textFormat: Text.PlainText
            }
            Text {
                Layout.fillWidth: true
                visible: row.hasSubtitle && String(row.subtitle).length > 0
                text: row.hasSubtitle ? row.subtitle : ""
                font: DS.font(DS.Small)
                color: DS.textSecondary
                elide: Text.ElideRight
                maximumLineCount: 1
                textFormat: Text.PlainText
            }
        }
        Row {
            id: trailingSlot
            visible: children.length > 0
            Layout.alignment: Qt.AlignVCenter
        }
    }
}
