import QtQuick
import QtQuick.Templates as T
import QtQuick.Layouts
import Tavrik.Design
import Tavrik.Meetings

// Play or pause, position, slider, length and size, then one status line:
// unlocking, the failure, how to use it, or the line being spoken.
ColumnLayout {
    id: player
    required property MeetingsViewModel model
    required property MeetingsViewState viewState
    readonly property bool controlsDisabled: model.playerDuration <= 0

    spacing: DS.spaceS

    RowLayout {
        Layout.fillWidth: true
        spacing: DS.spaceM
        DSIconButton {
            objectName: "playButton"
            symbol: player.model.playerPlaying ? "pause.fill" : "play.fill"
            label: player.model.playerPlaying ? "Pause" : "Play"
            enabled: !player.controlsDisabled
            onClicked: player.model.togglePlay()
        }
        Text {
            objectName: "positionText"
            text: player.viewState.positionText
            font: DS.font(DS.MonoCaption)
            color: DS.textSecondary
        }
        T.Slider {
            id: slider
            objectName: "positionSlider"
            Layout.fillWidth: true
            implicitHeight: 16
            enabled: !player.controlsDisabled
            from: 0
            to: Math.max(player.model.playerDuration, 1)
            value: player.model.playerTime
            onMoved: player.model.seekPlayer(value)
            opacity: enabled ? 1 : 0.4
            background: Rectangle {
                y: (slider.height - height) / 2
                width: slider.availableWidth
                height: 4
                radius: DS.radiusTiny
                color: DS.border
                Rectangle {
                    width: slider.visualPosition * parent.width
                    height: parent.height
                    radius: DS.radiusTiny
                    color: DS.accent
                }
            }
            handle: Rectangle {
                x: slider.visualPosition * (slider.availableWidth - width)
                y: (slider.height - height) / 2
                width: 12
                height: 12
                radius: DS.radiusControl
                color: DS.surface
                border.color: DS.borderStrong
            }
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
        visible: player.model.playerError.length > 0 && !player.model.playerLoading
        tone: DSNotice.Danger
        title: player.model.playerError
    }
    Text {
        objectName: "audioStatus"
        Layout.fillWidth: true
        visible: player.model.playerError.length === 0 || player.model.playerLoading
        readonly property bool speaking: !player.model.playerLoading && player.model.playingLineID >= 0
        text: player.viewState.audioStatus
        font: DS.font(speaking ? DS.Body : DS.Small)
        color: speaking ? DS.text : player.model.playerLoading ? DS.textSecondary : DS.textTertiary
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
        textFormat: Text.PlainText
    }
}
