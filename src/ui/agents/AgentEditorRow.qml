import QtQuick
import QtQuick.Layouts
import Tavrik.Design

// One row of the agent form: its label, 60 wide and right-aligned, level with
// the first line of the row's controls, which lie beside it.
RowLayout {
    id: row

    property string label
    default property alias content: holder.data

    Layout.fillWidth: true
    spacing: DS.spaceL

    Text {
        Layout.alignment: Qt.AlignTop
        Layout.topMargin: DS.spaceS
        Layout.preferredWidth: 60
        text: row.label
        font: DS.font(DS.BodyMedium)
        color: DS.textSecondary
        horizontalAlignment: Text.AlignRight
        textFormat: Text.PlainText
    }
    ColumnLayout {
        id: holder
        Layout.alignment: Qt.AlignTop
        Layout.fillWidth: true
        spacing: DS.spaceS
    }
}
