import QtQuick
import QtQuick.Layouts
import Tavrik.Design

// A page's title and optional subtitle, both wrapping, and its actions at
// the trailing end, aligned with the bottom of the title column.
RowLayout {
    id: header
    property string title
    property string subtitle
    default property alias actions: actionRow.data

    spacing: DS.spaceXL
    Layout.fillWidth: true

    ColumnLayout {
        // Takes what the actions leave; a long subtitle wraps instead of
        // pushing them out.
        Layout.fillWidth: true
        Layout.preferredWidth: 0
        Layout.alignment: Qt.AlignBottom
        spacing: DS.spaceXXS
        Text {
            Layout.fillWidth: true
            text: header.title
            font: DS.font(DS.Title)
            color: DS.text
            textFormat: Text.PlainText
            // A title says what the page is about; it wraps rather than lose words.
            wrapMode: Text.Wrap
        }
        Text {
            Layout.fillWidth: true
            visible: header.subtitle.length > 0
            text: header.subtitle
            font: DS.font(DS.Body)
            lineHeight: font.pixelSize + 2 + 3
            lineHeightMode: Text.FixedHeight
            color: DS.textSecondary
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }
    }
    Item {
        Layout.minimumWidth: 16
        Layout.preferredWidth: 16
    }
    Row {
        id: actionRow
        Layout.alignment: Qt.AlignBottom
        spacing: DS.spaceM
    }
}
