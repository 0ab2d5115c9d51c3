import QtQuick
import Tavrik.Design

// A count or status capsule in one of five tones; never smaller than 16 x 16.
Item {
    id: badge
    enum Tone {
        Neutral,
        Success,
        Warning,
        Danger,
        Accent
    }
    property string text
    property int tone: DSBadge.Neutral

    implicitWidth: Math.max(16, label.implicitWidth + 12)
    implicitHeight: Math.max(16, label.implicitHeight)

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: [DS.sunken, DS.successSoft, DS.warningSoft, DS.dangerSoft, DS.accentStrong][badge.tone]
    }
    Text {
        id: label
        anchors.centerIn: parent
        text: badge.text
        font: DS.font(DS.Micro)
        color: [DS.textSecondary, DS.success, DS.warning, DS.danger, DS.onAccent][badge.tone]
        maximumLineCount: 1
        textFormat: Text.PlainText
    }
}
