import QtQuick
import Tavrik.Design
import Tavrik.Settings

// A global shortcut's combination, shown as key caps. A click (or Space)
// starts recording: the next key pressed with Ctrl, Alt or Super becomes the
// combination, Escape stops, Backspace removes it. Leaving the field stops too.
Rectangle {
    id: recorder

    required property GeneralSettingsModel model
    required property string name
    readonly property bool recording: model.recordingShortcut === name
    readonly property var keys: model.shortcutKeys[name] || []

    implicitWidth: Math.max(156, content.implicitWidth + 20)
    implicitHeight: 26
    radius: DS.radiusControl
    color: DS.sunken
    border.width: 1
    border.color: recording ? DS.accent : DS.border
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: recording ? "Type shortcut" : (keys.length > 0 ? keys.join(" ") : "Record shortcut")

    Keys.onPressed: event => {
        if (recorder.model.keyPressed(event.key, event.modifiers)) {
            event.accepted = true;
        } else if (event.key === Qt.Key_Space || event.key === Qt.Key_Return) {
            recorder.model.startRecording(recorder.name);
            event.accepted = true;
        }
    }
    onActiveFocusChanged: if (!activeFocus && recording) model.stopRecording()

    Item {
        id: content
        anchors.centerIn: parent
        implicitWidth: recorder.recording || recorder.keys.length === 0 ? prompt.implicitWidth : caps.implicitWidth
        implicitHeight: 20
        width: implicitWidth
        height: implicitHeight

        DSKeys {
            id: caps
            objectName: "shortcutKeys"
            visible: !recorder.recording && recorder.keys.length > 0
            keys: recorder.keys
            scale: 0.9
        }
        Text {
            id: prompt
            objectName: "shortcutPrompt"
            anchors.verticalCenter: parent.verticalCenter
            visible: !caps.visible
            text: recorder.recording ? "Type shortcut…" : "Record shortcut"
            font: DS.font(DS.Small)
            color: recorder.recording ? DS.accent : DS.textTertiary
            textFormat: Text.PlainText
        }
    }
    TapHandler {
        onTapped: {
            recorder.forceActiveFocus();
            recorder.model.startRecording(recorder.name);
        }
    }
}
