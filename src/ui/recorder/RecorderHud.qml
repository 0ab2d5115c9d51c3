import QtQuick
import QtQuick.Layouts
import Tavrik.Design
import Tavrik.Meetings.Side
import Tavrik.Recorder

// The heads-up panel: the countdown with Cancel, the running time with Stop,
// or "Saving…"; empty in every other phase. Its background moves it.
Item {
    id: hud
    required property RecorderViewModel model
    readonly property font clockFont: Qt.font({
        "family": DS.font(DS.BodyStrong).family,
        "pixelSize": 13,
        "weight": Font.DemiBold
    })

    implicitWidth: 230
    implicitHeight: 44

    Rectangle {
        anchors.fill: parent
        radius: hud.model.rounded ? height / 2 : 0
        color: DS.surface
        border.width: 0.5
        border.color: DS.border
    }

    // Presses no control takes move the panel.
    MouseArea {
        anchors.fill: parent
        onPressed: hud.Window.window.startSystemMove()
    }
    RowLayout {
        objectName: "countdownRow"
        visible: hud.model.hud === RecorderViewModel.Countdown
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 12
        spacing: 8

        Text {
            objectName: "countdownText"
            text: hud.model.countdownText
            textFormat: Text.PlainText
            font: hud.clockFont
            color: DS.text
        }
        Item {
            Layout.fillWidth: true
        }
        DSButton {
            objectName: "cancelButton"
            text: qsTr("Cancel")
            variant: DSButtonStyle.Quiet
            size: DSButtonStyle.Small
            onClicked: hud.model.stop()
        }
    }
    RowLayout {
        objectName: "recordingRow"
        visible: hud.model.hud === RecorderViewModel.Recording
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 12
        spacing: 8

        DSRecordingDot {}
        ElapsedText {
            objectName: "elapsedText"
            since: hud.model.since
            font: hud.clockFont
            color: DS.text
        }
        Item {
            Layout.fillWidth: true
        }
        DSButton {
            objectName: "stopButton"
            text: qsTr("Stop")
            symbol: "stop.fill"
            variant: DSButtonStyle.Danger
            size: DSButtonStyle.Small
            onClicked: hud.model.stop()
        }
    }
    RowLayout {
        objectName: "finishingRow"
        visible: hud.model.hud === RecorderViewModel.Finishing
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 12
        spacing: 8

        DSSpinner {
            size: 14
        }
        Text {
            objectName: "savingText"
            text: qsTr("Saving…")
            textFormat: Text.PlainText
            font: Qt.font({
                "family": DS.font(DS.BodyMedium).family,
                "pixelSize": 13,
                "weight": Font.Medium
            })
            color: DS.text
        }
        Item {
            Layout.fillWidth: true
        }
    }
}
