import QtQuick
import QtQuick.Templates as T
import QtQuick.Layouts
import Tavrik.Design
import Tavrik.Meetings

// Play or pause, position, slider, length and size, then one status line:
// unlocking, the failure, how to use it, or the line being spoken.
ColumnLayout {
    id: player
    required property MeetingPlayerState playback
    required property MeetingsViewState viewState
    readonly property bool controlsDisabled: playback.duration <= 0

    spacing: DS.spaceS

    RowLayout {
        Layout.fillWidth: true
        spacing: DS.spaceM
        DSIconButton {
            objectName: "playButton"
            symbol: player.playback.playing ? "pause.fill" : "play.fill"
            label: player.playback.playing ? "Pause" : "Play"
            enabled: !player.controlsDisabled
            onClicked: player.playback.togglePlay()
        }
        Text {
            objectName: "positionText"
            text: player.viewState.positionText
            font: DS.font(DS.MonoCaption)
            color: DS.textSecondary
        }
        DSSlider {
            objectName: "positionSlider"
            Layout.fillWidth: true
            enabled: !player.controlsDisabled
            from: 0
            to: Math.max(player.playback.duration, 1)
            value: player.playback.time
            onMoved: player.playback.seekTo(value)
        }
        Text {
            objectName: "lengthText"
            text: player.viewState.lengthText
            font: DS.font(DS.MonoCaption)
            color: DS.textTertiary
        }
        Text {
            visible: player.viewState.audioSize.length > 0
            text: player.viewState.audioSize
            font: DS.font(DS.MonoCaption)
            color: DS.textTertiary
        }
    }
    DSNotice {
        visible: player.playback.error.length > 0 && !player.playback.loading
        tone: DSNotice.Danger
        title: player.playback.error
    }
    Text {
        objectName: "audioStatus"
        Layout.fillWidth: true
        visible: player.playback.error.length === 0 || player.playback.loading
        readonly property bool speaking: !player.playback.loading && player.playback.playingLineID >= 0
        text: player.viewState.audioStatus
        font: DS.font(speaking ? DS.Body : DS.Small)
        color: speaking ? DS.text : player.playback.loading ? DS.textSecondary : DS.textTertiary
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
        textFormat: Text.PlainText
    }
}
