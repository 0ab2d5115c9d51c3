import QtQuick
import Tavrik.Design

// The meeting at the playhead: its title and times, then every transcript
// line, the line at the playhead highlighted and kept in the middle.
Column {
    id: transcript
    required property var model
    property var panel: null

    width: 380

    PanelHeader {
        width: parent.width
        title: "Transcript"
        panel: transcript.panel
        onCloseRequested: transcript.model.transcriptOpen = false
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
                visible: transcript.model.currentMeeting.startedAt !== undefined
                x: 16
                width: body.width - 32
                spacing: 1
                bottomPadding: DS.spaceM

                Text {
                    width: parent.width
                    text: transcript.model.currentMeeting.title || "Meeting"
                    font: DS.font(DS.BodyStrong)
                    color: DS.text
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                }
                Text {
                    objectName: "meetingTimes"
                    width: parent.width
                    text: transcript.model.currentMeeting && transcript.model.meetingTimes()
                    font: DS.font(DS.Caption)
                    color: DS.textTertiary
                    textFormat: Text.PlainText
                }
            }
            Repeater {
                id: rows
                model: transcript.model.transcript
                DSTranscriptRow {
                    required property var modelData
                    required property int index
                    objectName: "transcriptRow"
                    width: body.width - 16
                    x: 8
                    timeLabel: transcript.model.lineTime(modelData.at)
                    speakerName: modelData.speakerName
                    showSpeaker: index === 0 || transcript.model.transcript[index - 1].speaker !== modelData.speaker
                    text: modelData.text
                    highlighted: modelData.id === transcript.model.transcriptLine.id
                    hasAudio: transcript.model.currentMeeting.hasAudio === true
                    audioPlaying: transcript.model.playingLines.indexOf(index) >= 0
                    moveHint: "Double-click to move Rewind to this line"
                    onAudioToggled: transcript.model.toggleLineAudio(index)
                    onMoveRequested: transcript.model.movePlayheadTo(modelData.at)
                }
            }
        }

        // Centres the line at the playhead when it changes, not on first show.
        Connections {
            target: transcript.model
            function onTranscriptLineChanged() {
                const id = transcript.model.transcriptLine.id
                if (id === undefined)
                    return
                const lines = transcript.model.transcript
                for (let i = 0; i < lines.length; ++i) {
                    if (lines[i].id !== id)
                        continue
                    const row = rows.itemAt(i)
                    if (!row)
                        return
                    const centre = row.y + row.height / 2 - scroller.height / 2
                    scroller.following = true
                    scroller.contentY = Math.max(0, Math.min(centre, scroller.contentHeight - scroller.height))
                    scroller.following = false
                    return
                }
            }
        }
    }
}
