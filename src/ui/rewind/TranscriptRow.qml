import QtQuick
import QtQuick.Templates as T
import Tavrik.Design

// One line of the meeting transcript: its time, the speaker when it changed,
// the text, and a play or pause button while the audio was kept. A
// double-click moves Rewind to the line.
Item {
    id: row
    property string time
    property string speakerName
    property bool showSpeaker: true
    property string text
    property bool current: false
    property bool hasAudio: false
    property bool playing: false

    signal audioToggled
    signal moveRequested

    implicitHeight: Math.max(content.implicitHeight, button.visible ? button.height : 0) + 12
    Accessible.role: Accessible.ListItem
    Accessible.name: (showSpeaker ? speakerName + ", " : "") + text
    Accessible.description: "Double-click to move Rewind to this line"

    function systemFont(size, weight) {
        return Qt.font({
            "family": DS.font(DS.Body).family,
            "pixelSize": size,
            "weight": weight
        })
    }

    Rectangle {
        anchors.fill: parent
        radius: 10
        color: row.current ? DS.accentSoft : "transparent"
    }
    TapHandler {
        onDoubleTapped: row.moveRequested()
    }
    Text {
        id: timeText
        x: 8
        y: 6 + (row.showSpeaker ? speaker.baselineOffset - baselineOffset : 0)
        width: Math.max(52, implicitWidth)
        text: row.time
        font: row.systemFont(11, Font.Medium)
        color: DS.textTertiary
        textFormat: Text.PlainText
    }
    Column {
        id: content
        x: timeText.x + timeText.width + 8
        y: 6
        width: row.width - x - 8 - (button.visible ? button.width + 8 : 0)
        spacing: 2

        Text {
            id: speaker
            visible: row.showSpeaker
            width: parent.width
            text: row.speakerName
            font: row.systemFont(12, Font.DemiBold)
            color: DS.textSecondary
            elide: Text.ElideRight
            textFormat: Text.PlainText
        }
        TextEdit {
            width: parent.width
            text: row.text
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            textFormat: TextEdit.PlainText
            font: row.systemFont(14, Font.Normal)
            color: DS.text
            selectionColor: DS.accentSoft
            selectedTextColor: DS.text
        }
    }
    DSIconButton {
        id: button
        objectName: "lineAudio"
        visible: row.hasAudio
        anchors.right: parent.right
        anchors.rightMargin: 8
        y: 4
        small: true
        symbol: row.playing ? "pause.fill" : "play.fill"
        label: row.playing ? "Pause" : "Play from this line"
        onClicked: row.audioToggled()
    }
}
