// The side panel's header: the status indicator, the title with the elapsed
// time or a subtitle, Stop, and the fold and hide buttons.
import QtQuick
import QtQuick.Layouts
import Tavrik.Design
import Tavrik.Meetings.Side

RowLayout {
    id: header

    required property MeetingSideModel model

    objectName: "header"
    spacing: DS.spaceM

    Item {
        objectName: "indicator"
        implicitWidth: 16
        implicitHeight: 16
        DSSpinner {
            anchors.centerIn: parent
            visible: header.model.indicator === MeetingSideModel.Busy
            size: 14
        }
        DSRecordingDot {
            anchors.centerIn: parent
            visible: header.model.indicator === MeetingSideModel.Recording
        }
        Rectangle {
            anchors.centerIn: parent
            visible: header.model.indicator === MeetingSideModel.Idle
            width: 8
            height: 8
            radius: width / 2
            color: DS.accent
        }
    }
    ColumnLayout {
        Layout.fillWidth: true
        Layout.minimumWidth: 0
        spacing: 1

        DSText {
            objectName: "title"
            Layout.fillWidth: true
            role: DS.BodyStrong
            text: header.model.title
            elide: Text.ElideRight
            maximumLineCount: 1
            textFormat: Text.PlainText
        }
        Row {
            objectName: "clockSubtitle"
            visible: header.model.showsClock
            spacing: DS.spaceXS
            ElapsedText {
                objectName: "elapsed"
                since: header.model.recordingSince
                // The panel's clock always runs.
                active: true
                font: DS.font(DS.Small)
                color: DS.textTertiary
                Component.onCompleted: font.features = {
                    "tnum": 1
                }
            }
            Text {
                text: header.model.lineCount
                font: DS.font(DS.Small)
                color: DS.textTertiary
                textFormat: Text.PlainText
                Component.onCompleted: font.features = {
                    "tnum": 1
                }
            }
        }
        Text {
            objectName: "subtitle"
            visible: !header.model.showsClock
            Layout.fillWidth: true
            text: header.model.subtitle
            font: DS.font(DS.Small)
            color: DS.textTertiary
            elide: Text.ElideRight
            maximumLineCount: 1
            textFormat: Text.PlainText
        }
    }
    DSButton {
        objectName: "stopButton"
        visible: header.model.showsStop
        text: "Stop"
        symbol: "stop.fill"
        variant: DSButtonStyle.Danger
        size: DSButtonStyle.Small
        onClicked: header.model.stop()
    }
    DSIconButton {
        objectName: "foldButton"
        small: true
        symbol: header.model.foldSymbol
        label: header.model.foldLabel
        onClicked: header.model.toggleFold()
    }
    DSIconButton {
        objectName: "hideButton"
        small: true
        symbol: "xmark"
        label: "Hide until the next meeting"
        onClicked: header.model.hide()
    }
}
