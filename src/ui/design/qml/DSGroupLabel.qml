import QtQuick
import Tavrik.Design

// The caption above a group's box.
Text {
    font: DS.font(DS.Caption)
    color: DS.textTertiary
    maximumLineCount: 1
    elide: Text.ElideRight
    textFormat: Text.PlainText
}
