import QtQuick
import QtQuick.Layouts
import Tavrik.Design

// An explanatory sentence inside a Connect card; it wraps, never truncates.
Text {
    Layout.fillWidth: true
    font: DS.font(DS.Small)
    lineHeight: font.pixelSize + 1 + 3
    lineHeightMode: Text.FixedHeight
    color: DS.textSecondary
    wrapMode: Text.Wrap
    textFormat: Text.PlainText
}
