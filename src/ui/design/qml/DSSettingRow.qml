import QtQuick
import QtQuick.Layouts
import Tavrik.Design

// A setting's title and optional detail, with its control pushed to the
// trailing edge.
RowLayout {
    id: row
    property string title
    property string detail
    default property alias control: controlSlot.data

    spacing: DS.spaceXL
    Layout.fillWidth: true

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 1
        Text {
            Layout.fillWidth: true
            text: row.title
            font: DS.font(DS.BodyMedium)
            color: DS.text
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }
        Text {
            Layout.fillWidth: true
            visible: row.detail.length > 0
            text: row.detail
            font: DS.font(DS.Small)
            lineHeight: font.pixelSize + 1 + 3
            lineHeightMode: Text.FixedHeight
            color: DS.textSecondary
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }
    }
    Row {
        id: controlSlot
        Layout.alignment: Qt.AlignVCenter
    }
}
