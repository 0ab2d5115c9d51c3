import QtQuick
import QtQuick.Layouts
import Tavrik.Design

// A step's heading: the serif title and the wrapping subtitle.
ColumnLayout {
    id: header
    property string title
    property string subtitle

    Layout.fillWidth: true
    spacing: 6

    Text {
        objectName: "stepTitle"
        Layout.fillWidth: true
        text: header.title
        font.family: DS.font(DS.Title).family
        font.pixelSize: 24
        font.weight: Font.Medium
        color: DS.text
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        Accessible.role: Accessible.Heading
    }
    Text {
        Layout.fillWidth: true
        text: header.subtitle
        font.pixelSize: 13
        lineHeight: 13 + 2 + 4
        lineHeightMode: Text.FixedHeight
        color: DS.textSecondary
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
    }
}
