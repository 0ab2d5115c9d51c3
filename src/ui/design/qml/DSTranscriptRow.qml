import QtQuick
import QtQuick.Templates as T
import Tavrik.Design

// One line of a transcript: its time, the speaker where a run of one speaker
// starts, the selectable text with its translation, and a play or pause
// button while the audio is kept. The line being played or shown is tinted;
// a double click asks to move there.
//
// Two arrangements: the speaker above the text (a narrow panel), or the
// speaker in a column of its own that keeps its place on follow-on lines, a
// click on it naming the voice (a page).
Item {
    id: row
    property string timeLabel
    property string speakerName
    property bool showSpeaker: true
    property bool speakerBeside: false
    property string speakerHint
    property string text
    property string translationText
    property bool highlighted: false
    property bool hasAudio: false
    property bool audioPlaying: false
    property string moveHint

    signal moveRequested
    signal audioToggled
    signal speakerClicked

    // A run of lines by a new speaker starts a little apart on a page.
    readonly property real runGap: speakerBeside && showSpeaker ? 6 : 0
    readonly property real padding: speakerBeside ? DS.spaceXS : DS.spaceS
    readonly property real contentHeight: speakerBeside
                                          ? Math.max(timeText.implicitHeight + 2, speakerBox.implicitHeight + 1, content.implicitHeight)
                                          : content.implicitHeight

    implicitHeight: Math.max(contentHeight, button.visible ? button.height : 0) + 2 * padding + runGap
    Accessible.role: Accessible.ListItem
    Accessible.name: (showSpeaker ? speakerName + ", " : "") + text
    Accessible.description: moveHint

    Rectangle {
        anchors.fill: parent
        radius: row.speakerBeside ? DS.radiusControl : DS.radiusCard
        color: row.highlighted ? DS.accentSoft : "transparent"
    }
    // On a page it lies above the texts so a double click anywhere reaches
    // it; it only watches, so the texts still select.
    Item {
        anchors.fill: parent
        z: row.speakerBeside ? 1 : 0
        TapHandler {
            acceptedButtons: Qt.LeftButton
            grabPermissions: row.speakerBeside ? PointerHandler.CanTakeOverFromAnything
                                               : PointerHandler.CanTakeOverFromItems | PointerHandler.CanTakeOverFromHandlersOfDifferentType
                                                 | PointerHandler.ApprovesTakeOverByAnything
            onDoubleTapped: row.moveRequested()
        }
    }
    DSText {
        id: timeText
        role: DS.Caption
        x: DS.spaceM
        y: row.speakerBeside ? row.padding + row.runGap + 2
                             : row.padding + (row.showSpeaker ? stackedSpeaker.baselineOffset - baselineOffset : 0)
        width: row.speakerBeside ? 44 : Math.max(52, implicitWidth)
        text: row.timeLabel
        color: DS.textTertiary
        textFormat: Text.PlainText
    }
    Item {
        id: speakerBox
        objectName: "speakerButton"
        visible: row.speakerBeside
        x: timeText.x + timeText.width + DS.spaceL
        y: row.padding + row.runGap + 1
        width: 80
        implicitHeight: besideSpeaker.implicitHeight
        z: 2
        opacity: row.showSpeaker ? 1 : 0
        Accessible.ignored: !row.showSpeaker
        Accessible.role: Accessible.Button
        Accessible.name: row.speakerName
        T.ToolTip.text: row.speakerHint
        T.ToolTip.visible: row.showSpeaker && row.speakerHint.length > 0 && speakerHover.hovered
        T.ToolTip.delay: 600
        DSText {
            id: besideSpeaker
            role: DS.BodyStrong
            width: parent.width
            text: row.speakerName
            color: DS.textSecondary
            elide: Text.ElideRight
            maximumLineCount: 1
            textFormat: Text.PlainText
        }
        HoverHandler {
            id: speakerHover
        }
        TapHandler {
            enabled: row.showSpeaker
            onTapped: row.speakerClicked()
        }
    }
    Column {
        id: content
        x: row.speakerBeside ? speakerBox.x + speakerBox.width + DS.spaceL : timeText.x + timeText.width + DS.spaceM
        y: row.padding + row.runGap
        width: row.width - x - DS.spaceM - (button.visible ? button.width + DS.spaceM : 0)
        spacing: DS.spaceXXS

        Text {
            id: stackedSpeaker
            visible: !row.speakerBeside && row.showSpeaker
            width: parent.width
            text: row.speakerName
            font: Qt.font({
                "family": DS.font(DS.Body).family,
                "pixelSize": 12,
                "weight": Font.DemiBold
            })
            color: DS.textSecondary
            elide: Text.ElideRight
            textFormat: Text.PlainText
        }
        DSSelectableText {
            width: parent.width
            text: row.text
        }
        DSSelectableText {
            visible: row.translationText.length > 0
            width: parent.width
            text: row.translationText
            font: Qt.font({
                "family": DS.font(DS.Reading).family,
                "pixelSize": DS.font(DS.Reading).pixelSize,
                "italic": true
            })
            color: DS.textSecondary
        }
    }
    DSIconButton {
        id: button
        objectName: "lineAudio"
        visible: row.hasAudio
        anchors.right: parent.right
        anchors.rightMargin: DS.spaceM
        y: DS.spaceXS
        small: true
        symbol: row.audioPlaying ? "pause.fill" : "play.fill"
        label: row.audioPlaying ? "Pause" : "Play from this line"
        onClicked: row.audioToggled()
    }
}
