import QtQuick
import QtQuick.Controls as C
import QtQuick.Layouts
import Tavrik.Design
import Tavrik.Meetings

// Says that audio memory is listening, and turns it off.
Rectangle {
    id: strip
    required property MeetingRecorderState recorder

    implicitHeight: content.implicitHeight + 16
    radius: DS.radiusCard
    color: DS.sunken

    RowLayout {
        id: content
        x: 12
        y: 8
        width: parent.width - 24
        spacing: DS.spaceM
        DSIcon {
            symbol: "waveform"
            size: 14
            color: DS.textSecondary
        }
        ColumnLayout {
            spacing: 1
            Text {
                text: "Audio memory is listening"
                font: DS.font(DS.BodyStrong)
                color: DS.text
            }
            Text {
                text: "Microphone only, no audio kept"
                font: DS.font(DS.Small)
                color: DS.textSecondary
            }
        }
        Item {
            Layout.fillWidth: true
            Layout.minimumWidth: 8
        }
        DSButton {
            objectName: "turnOffAudioMemory"
            text: "Turn off"
            variant: DSButtonStyle.Quiet
            size: DSButtonStyle.Small
            C.ToolTip.text: "Stops audio memory. Turn it on again in Audio or Settings \u2192 Meetings."
            C.ToolTip.visible: hovered
            C.ToolTip.delay: 600
            onClicked: strip.recorder.ambientAudio = false
        }
    }
}
