// The transcript tab: the committed lines with their translations, then the
// previews of what is still being heard; it follows the end as lines come.
import QtQuick
import QtQuick.Controls as C
import Tavrik.Design
import Tavrik.Meetings.Side

ListView {
    id: transcript

    required property MeetingSideModel side
    // A speaker's name over a run of lines; no role has this size and weight.
    readonly property font speakerFont: Qt.font({
        "family": DS.font(DS.Body).family,
        "pixelSize": 12,
        "weight": Font.DemiBold
    })

    objectName: "transcript"
    clip: true
    model: side.rows
    topMargin: DS.spaceXS
    bottomMargin: DS.spaceXL
    boundsBehavior: Flickable.StopAtBounds
    C.ScrollBar.vertical: C.ScrollBar {
        policy: C.ScrollBar.AsNeeded
    }

    // New lines slide into view; a preview that grows jumps.
    function followEnd(animated) {
        const from = contentY;
        positionViewAtEnd();
        if (!animated || !visible)
            return;
        const to = contentY;
        contentY = from;
        scrolling.to = to;
        scrolling.restart();
    }
    NumberAnimation {
        id: scrolling
        target: transcript
        property: "contentY"
        duration: DS.standardDuration
        easing.type: Easing.OutCubic
    }
    Connections {
        target: transcript.side
        function onLinesChanged() {
            Qt.callLater(transcript.followEnd, true);
        }
        function onPreviewsChanged() {
            Qt.callLater(transcript.followEnd, false);
        }
    }

    header: Item {
        width: transcript.width
        height: waiting.visible ? waiting.implicitHeight : 0
        Text {
            id: waiting
            objectName: "waitingText"
            x: DS.spaceXL
            width: parent.width - 2 * DS.spaceXL
            visible: transcript.side.waitingText.length > 0
            text: transcript.side.waitingText
            font: DS.font(DS.Small)
            color: DS.textTertiary
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }
    }

    delegate: Column {
        id: row
        required property string speaker
        required property string text
        required property string translation
        required property string note
        objectName: "lineRow"
        x: DS.spaceXL
        width: transcript.width - 2 * DS.spaceXL
        topPadding: speaker.length > 0 ? DS.spaceL : DS.spaceS
        spacing: DS.spaceXXS

        Text {
            visible: row.speaker.length > 0
            width: parent.width
            text: row.speaker
            font: transcript.speakerFont
            color: DS.textSecondary
            elide: Text.ElideRight
            maximumLineCount: 1
            textFormat: Text.PlainText
        }
        DSSelectableText {
            width: parent.width
            text: row.text
        }
        DSSelectableText {
            objectName: "translation"
            visible: row.translation.length > 0
            width: parent.width
            text: row.translation
            font: Qt.font({
                "family": DS.font(DS.Body).family,
                "pixelSize": 14,
                "italic": true
            })
            color: DS.textSecondary
        }
        Text {
            objectName: "translationNote"
            visible: row.translation.length === 0 && row.note.length > 0
            text: row.note
            font: DS.font(DS.Caption)
            color: DS.textTertiary
            textFormat: Text.PlainText
        }
    }

    footer: Column {
        x: DS.spaceXL
        width: transcript.width - 2 * DS.spaceXL
        Repeater {
            model: transcript.side.previews
            Column {
                id: preview
                required property string speaker
                required property string text
                objectName: "previewRow"
                width: parent.width
                topPadding: DS.spaceL
                spacing: DS.spaceXXS
                Row {
                    spacing: DS.spaceS
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: preview.speaker
                        font: transcript.speakerFont
                        color: DS.textSecondary
                        maximumLineCount: 1
                        textFormat: Text.PlainText
                    }
                    DSSpinner {
                        anchors.verticalCenter: parent.verticalCenter
                        size: 10
                    }
                }
                Text {
                    width: parent.width
                    text: preview.text
                    font: DS.font(DS.Reading)
                    color: DS.textTertiary
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                }
            }
        }
        Item {
            objectName: "bottom"
            width: 1
            height: 1
        }
    }
}
