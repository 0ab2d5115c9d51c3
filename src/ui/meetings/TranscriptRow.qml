import QtQuick
import QtQuick.Controls as C
import QtQuick.Layouts
import Tavrik.Design
import Tavrik.Meetings

// One transcript line: its time, the speaker (only where a run of one
// speaker starts; a click names the voice) and the selectable text with its
// translation. The line the audio is at is highlighted; a double click
// moves the audio there.
Rectangle {
    id: row
    required property int index
    required property string time
    required property string speaker
    required property bool isYou
    required property bool startsRun
    required property string lineText
    required property string translation
    required property bool playing
    required property MeetingsViewState viewState

    objectName: "transcriptRow"
    implicitHeight: content.implicitHeight + 8 + (startsRun ? 6 : 0)
    radius: 6
    color: playing ? DS.accentSoft : "transparent"

    // Above the texts so a double click anywhere on the row reaches it; it
    // only watches, so the texts still select.
    Item {
        anchors.fill: parent
        z: 1
        TapHandler {
            acceptedButtons: Qt.LeftButton
            grabPermissions: PointerHandler.CanTakeOverFromAnything
            onDoubleTapped: row.viewState.seekRow(row.index)
        }
    }

    RowLayout {
        id: content
        x: 8
        y: 4 + (row.startsRun ? 6 : 0)
        width: parent.width - 16
        spacing: 12

        Text {
            Layout.preferredWidth: 44
            Layout.alignment: Qt.AlignTop
            Layout.topMargin: 2
            text: row.time
            font: DS.font(DS.Caption)
            color: DS.textTertiary
        }
        Item {
            objectName: "speakerButton"
            Layout.preferredWidth: 80
            Layout.alignment: Qt.AlignTop
            Layout.topMargin: 1
            implicitHeight: speakerText.implicitHeight
            z: 2
            opacity: row.startsRun ? 1 : 0
            Accessible.ignored: !row.startsRun
            Accessible.role: Accessible.Button
            Accessible.name: row.speaker
            C.ToolTip.text: row.isYou ? "You (microphone)" : "Click to name this speaker"
            C.ToolTip.visible: row.startsRun && speakerHover.hovered
            C.ToolTip.delay: 600
            Text {
                id: speakerText
                width: parent.width
                text: row.speaker
                font: DS.font(DS.BodyStrong)
                color: DS.textSecondary
                elide: Text.ElideRight
                maximumLineCount: 1
                textFormat: Text.PlainText
            }
            HoverHandler {
                id: speakerHover
            }
            TapHandler {
                enabled: row.startsRun
                onTapped: row.viewState.beginRenaming(row.index)
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            TextEdit {
                Layout.fillWidth: true
                text: row.lineText
                font: DS.font(DS.Reading)
                color: DS.text
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                selectionColor: DS.accentSoft
                selectedTextColor: DS.text
                textFormat: TextEdit.PlainText
            }
            TextEdit {
                Layout.fillWidth: true
                visible: row.translation.length > 0
                text: row.translation
                font.family: DS.font(DS.Reading).family
                font.pixelSize: DS.font(DS.Reading).pixelSize
                font.italic: true
                color: DS.textSecondary
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                selectionColor: DS.accentSoft
                selectedTextColor: DS.text
                textFormat: TextEdit.PlainText
            }
        }
    }
}
