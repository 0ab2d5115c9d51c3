import QtQuick
import QtQuick.Layouts
import Tavrik.Design

// A section's title with a view at the trailing end, on one baseline.
RowLayout {
    id: header
    property string title
    default property alias trailing: trailingRow.data

    Layout.fillWidth: true

    Text {
        Layout.alignment: Qt.AlignBaseline
        text: header.title
        font: DS.font(DS.Headline)
        color: DS.text
        textFormat: Text.PlainText
    }
    Item {
        Layout.fillWidth: true
    }
    Row {
        id: trailingRow
        Layout.alignment: Qt.AlignVCenter
        spacing: DS.spaceM
    }
}
