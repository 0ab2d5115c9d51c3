import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Tavrik.Design
import Tavrik.Recorder

// The recorder's bar: what to record (the screen, a window, an area), with
// the voice and the computer's sound or not, then Record (Return) or Close
// (Escape). Its background moves the bar. A desktop that records no single
// window shows no window choice. Sound that cannot be had is said under the
// row, before anything is recorded.
Item {
    id: bar
    required property RecorderViewModel model

    implicitWidth: 560
    implicitHeight: soundNote.visible ? row.height + soundNote.implicitHeight + DS.spaceL : row.height

    DSCard {
        anchors.fill: parent
        cornerRadius: bar.model.rounded ? 14 : 0
    }
    // Presses no control takes move the panel.
    MouseArea {
        anchors.fill: parent
        onPressed: bar.Window.window.startSystemMove()
    }
    Shortcut {
        sequences: ["Return", "Enter"]
        onActivated: bar.model.record()
    }
    Shortcut {
        sequences: [StandardKey.Cancel]
        onActivated: bar.model.close()
    }

    RowLayout {
        id: row
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 64
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        spacing: 4

        RecorderModeButton {
            objectName: "screenMode"
            text: qsTr("Screen")
            symbol: "display"
            help: bar.model.hidesExcludedApps ? qsTr("The whole screen with the pointer")
                                              : qsTr("The whole screen. This desktop does not say where other apps' windows are, so apps you excluded are recorded too.")
            selected: bar.model.mode === RecorderViewModel.Screen
            onClicked: bar.model.mode = RecorderViewModel.Screen
        }
        RecorderModeButton {
            objectName: "windowMode"
            text: qsTr("Window")
            symbol: "macwindow"
            visible: bar.model.windowModeAvailable
            help: qsTr("Click the window to record")
            selected: bar.model.mode === RecorderViewModel.Window
            onClicked: bar.model.mode = RecorderViewModel.Window
        }
        RecorderModeButton {
            objectName: "areaMode"
            text: qsTr("Area")
            symbol: "rectangle.dashed"
            help: bar.model.hidesExcludedApps ? qsTr("Drag to choose part of the screen")
                                              : qsTr("Drag to choose part of the screen. Apps you excluded are recorded too on this desktop.")
            selected: bar.model.mode === RecorderViewModel.Area
            onClicked: bar.model.mode = RecorderViewModel.Area
        }
        Rectangle {
            Layout.leftMargin: 8
            Layout.rightMargin: 8
            implicitWidth: 1
            implicitHeight: 22
            color: DS.border
        }
        DSIconButton {
            objectName: "microphoneSwitch"
            symbol: bar.model.microphone ? "mic.fill" : "mic.slash"
            isOn: bar.model.microphone
            enabled: bar.model.microphoneAvailable
            label: bar.model.microphoneLabel
            onClicked: bar.model.microphone = !bar.model.microphone
        }
        DSIconButton {
            objectName: "soundSwitch"
            symbol: bar.model.systemAudio ? "speaker.wave.2.fill" : "speaker.slash"
            isOn: bar.model.systemAudio
            enabled: bar.model.systemAudioAvailable
            label: bar.model.systemAudioLabel
            onClicked: bar.model.systemAudio = !bar.model.systemAudio
        }
        Item {
            Layout.fillWidth: true
            Layout.minimumWidth: 4
        }
        DSButton {
            objectName: "recordButton"
            text: qsTr("Record")
            symbol: "record.circle"
            variant: DSButtonStyle.Primary
            size: DSButtonStyle.Regular
            onClicked: bar.model.record()
        }
        DSButton {
            objectName: "closeButton"
            symbol: "xmark"
            variant: DSButtonStyle.Quiet
            size: DSButtonStyle.Regular
            Accessible.name: qsTr("Close")
            T.ToolTip.text: qsTr("Close")
            T.ToolTip.visible: hovered
            T.ToolTip.delay: 600
            onClicked: bar.model.close()
        }
    }
    Text {
        id: soundNote
        objectName: "soundNote"
        visible: text.length > 0
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: row.bottom
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        text: bar.model.soundNote
        font: DS.font(DS.Small)
        color: DS.textSecondary
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
    }
}
