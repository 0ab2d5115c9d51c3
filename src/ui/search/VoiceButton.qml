import QtQuick
import Tavrik.Design
import Tavrik.Search

// Dictation into the field: the microphone, the stop button while
// listening, a spinner while the words are worked out.
Item {
    id: voiceButton
    required property VoiceInput voice
    readonly property bool listening: voice.phase === VoiceInput.Listening
    readonly property bool transcribing: voice.phase === VoiceInput.Transcribing

    implicitWidth: 28
    implicitHeight: 28

    DSIconButton {
        objectName: "voiceButton"
        anchors.centerIn: parent
        visible: !voiceButton.transcribing
        symbol: voiceButton.listening ? "stop.circle.fill" : "mic"
        label: voiceButton.listening ? "Stop and ask" : "Ask by voice. Transcribed on this computer; the audio is not kept."
        isOn: voiceButton.listening
        onClicked: voiceButton.voice.toggle()
    }
    DSSpinner {
        objectName: "voiceSpinner"
        dotSize: 3
        orbit: 6
        visible: voiceButton.transcribing
        anchors.centerIn: parent
    }
}
