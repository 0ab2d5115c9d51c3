import QtQuick
import QtQuick.Layouts
import Tavrik.Design

// The label of a panel row, 28 high: a glyph in a 16 column, the title, and
// the key caps of its shortcut when one is set; inset 12 on both sides. Rows
// that are no buttons (the switch, the busy row) use it too, so all rows
// line up.
Item {
    id: label

    property string symbol
    property color tint: DS.textSecondary
    property string title
    property bool dimmed
    property var keys: []
    // Put in the icon column in place of the glyph (a dot, a spinner).
    property alias mark: markSlot.data
    // Goes after the title, where the key caps would (a switch, a time).
    property alias trailing: trailingSlot.data

    implicitHeight: 28
    implicitWidth: row.implicitWidth + 2 * DS.spaceL

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: DS.spaceL
        anchors.rightMargin: DS.spaceL
        spacing: DS.spaceM

        Item {
            Layout.preferredWidth: 16
            Layout.preferredHeight: 16
            Layout.alignment: Qt.AlignVCenter

            DSIcon {
                anchors.centerIn: parent
                visible: label.symbol.length > 0
                symbol: label.symbol
                size: 13
                color: label.tint
            }
            Item {
                id: markSlot
                anchors.fill: parent
            }
        }
        Text {
            objectName: "rowTitle"
            Layout.fillWidth: true
            text: label.title
            font: DS.font(DS.Body)
            color: label.dimmed ? DS.textSecondary : DS.text
            elide: Text.ElideRight
            textFormat: Text.PlainText
        }
        DSKeys {
            objectName: "keys"
            visible: label.keys.length > 0
            keys: label.keys
        }
        Row {
            id: trailingSlot
            Layout.alignment: Qt.AlignVCenter
            visible: children.length > 0
        }
    }
}
