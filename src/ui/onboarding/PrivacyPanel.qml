import QtQuick
import QtQuick.Layouts
import Tavrik.Design

// One side of the privacy demo: its title and the text in a sunken box.
ColumnLayout {
    id: panel
    property string title
    property string text
    property color textColor: DS.text

    spacing: 6

    DSGroupLabel {
        Layout.fillWidth: true
        text: panel.title
    }
    Rectangle {
        Layout.fillWidth: true
        implicitHeight: Math.max(96, body.implicitHeight + 24)
        radius: 10
        color: DS.sunken

        Text {
            id: body
            objectName: "panelText"
            x: 12
            y: 12
            width: parent.width - 24
            text: panel.text
            font: DS.font(DS.Mono)
            lineHeight: font.pixelSize + 4 + 4
            lineHeightMode: Text.FixedHeight
            color: panel.textColor
            elide: Text.ElideRight
            textFormat: Text.PlainText
        }
    }
}
