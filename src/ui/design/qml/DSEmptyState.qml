import QtQuick
import Tavrik.Design

// The placeholder of an empty page: glyph tile, title, message and actions,
// at most 380 wide at the leading edge, 48 of room above and below.
Item {
    id: state
    property string symbol
    property string title
    property string message
    default property alias actions: actionRow.data

    implicitWidth: 380
    implicitHeight: column.implicitHeight + 96

    Column {
        id: column
        y: 48
        width: Math.min(380, state.width)

        Rectangle {
            width: 36
            height: 36
            radius: DS.radiusCard
            color: DS.sunken
            DSIcon {
                anchors.centerIn: parent
                symbol: state.symbol
                size: 18
                color: DS.textSecondary
            }
        }
        Item {
            width: 1
            height: 12
        }
        Text {
            width: parent.width
            text: state.title
            font: DS.font(DS.Headline)
            color: DS.text
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }
        Item {
            width: 1
            height: 4
        }
        Text {
            width: parent.width
            text: state.message
            font: DS.font(DS.Body)
            lineHeight: font.pixelSize + 2 + 3
            lineHeightMode: Text.FixedHeight
            color: DS.textSecondary
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }
        Item {
            width: 1
            height: 16
            visible: actionRow.visibleChildren.length > 0
        }
        Row {
            id: actionRow
            spacing: DS.spaceM
        }
    }
}
