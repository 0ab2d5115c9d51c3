import QtQuick
import Tavrik.Design

// The meeting at the playhead: its title and times, then every transcript
// line, the line at the playhead highlighted and kept in the middle.
Column {
    id: transcript
    required property var model
    readonly property var playback: model.playback
    property var panel: null

    width: 380

    PanelHeader {
        width: parent.width
        title: "Transcript"
        panel: transcript.panel
        onCloseRequested: transcript.playback.transcriptOpen = false
    }
    Flickable {
        id: scroller
        width: parent.width
        height: Math.min(460, Math.max(160, body.implicitHeight))
        contentHeight: body.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Behavior on contentY {
            enabled: scroller.following
            NumberAnimation {
                duration: DS.standardDuration
                easing.type: Easing.OutCubic
            }
        }
        property bool following: false

        Column {
            id: body
            width: scroller.width
            padding: DS.spaceM
            spacing: DS.spaceXXS

            Column {
                visible: transcript.playback.hasMeeting
                x: 16
                width: body.width - 32
                spacing: 1
                bottomPadding: DS.spaceM

                Text {
                    width: parent.width
                    text: transcript.playback.currentMeeting.title || "Meeting"
                    font: DS.font(DS.BodyStrong)
                    color: DS.text
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                }
                Text {
                    objectName: "meetingTimes"
                    width: parent.width
                    text: transcript.playback.meetingTimes
                    font: DS.font(DS.Caption)
                    color: DS.textTertiary
                    textFormat: Text.PlainText
                }
            }
            Repeater {
                id: rows
                model: transcript.playback.transcript
                DSTranscriptRow {
                    id: row
                    required property var model
                    required property int index
                    objectName: "transcriptRow"
                    width: body.width - 16
                    x: 8
                    timeLabel: row.model.timeLabel
                    speakerName: row.model.speakerName
                    showSpeaker: row.model.showSpeaker
                    text: row.model.text
                    highlighted: row.model.current
                    hasAudio: transcript.playback.currentMeeting.hasAudio === true
                    audioPlaying: row.model.playing
                    moveHint: "Double-click to move Rewind to this line"
                    onAudioToggled: transcript.playback.toggleLineAudio(row.index)
                    onMoveRequested: transcript.model.movePlayheadTo(row.model.at)
                }
            }
        }

        // Centres the line at the playhead when it changes, not on first show.
        Connections {
            target: transcript.playback
            function onTranscriptLineChanged() {
                const row = rows.itemAt(transcript.playback.transcriptLineRow)
                if (!row)
                    return
                const centre = row.y + row.height / 2 - scroller.height / 2
                scroller.following = true
                scroller.contentY = Math.max(0, Math.min(centre, scroller.contentHeight - scroller.height))
                scroller.following = false
            }
        }
    }
}
