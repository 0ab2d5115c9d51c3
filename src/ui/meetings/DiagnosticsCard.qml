import QtQuick
import Tavrik.Design

// What the recorder heard of a meeting that gave no lines, as it stored it.
Rectangle {
    id: card
    property string text

    objectName: "diagnosticsCard"
    implicitHeight: column.implicitHeight + 24
    radius: DS.radiusCard
    color: DS.sunken

    Column {
        id: column
        x: 12
        y: 12
        width: parent.width - 24
        spacing: DS.spaceXS
        Text {
            text: "What Tavrik heard"
            font: DS.font(DS.BodyStrong)
            color: DS.text
        }
        DSSelectableText {
            width: parent.width
            text: card.text
            font: DS.font(DS.Mono)
            color: DS.textSecondary
        }
        Text {
            width: parent.width
            text: "\"0 with sound\" means the microphone or computer audio was silent or not allowed. Lines but no text usually means the meeting language (Settings \u2192 Meetings) is not the one spoken."
            font: DS.font(DS.Small)
            color: DS.textSecondary
            wrapMode: Text.Wrap
        }
    }
}
