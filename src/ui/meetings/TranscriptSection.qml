import QtQuick
import QtQuick.Layouts
import Tavrik.Design
import Tavrik.Meetings

// The page's scrolling body: summary, own notes, then the transcript, one
// row per line; rows are made only for the lines on screen. An empty
// transcript says whether Tavrik is still listening or heard nothing, with
// what the recorder heard once it has stopped.
ListView {
    id: section
    required property MeetingExportState exports
    required property MeetingsViewState viewState

    objectName: "transcript"
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    spacing: DS.spaceXXS
    reuseItems: true
    model: viewState.lines

    header: ColumnLayout {
        width: section.width - 4
        spacing: DS.spaceL

        SummarySections {
            Layout.fillWidth: true
            Layout.maximumWidth: 680
            visible: section.viewState.hasSummary
            viewState: section.viewState
            exports: section.exports
        }
        DSSectionHeader {
            Layout.topMargin: DS.spaceL
            Layout.maximumWidth: 680
            visible: section.viewState.notes.length > 0
            title: "My notes"
        }
        DSSelectableText {
            Layout.fillWidth: true
            Layout.maximumWidth: 680
            visible: section.viewState.notes.length > 0
            text: section.viewState.notes
        }
        DSSectionHeader {
            Layout.topMargin: DS.spaceL
            title: "Transcript"
        }
        Text {
            objectName: "translationNotice"
            Layout.fillWidth: true
            visible: text.length > 0
            text: section.viewState.translationNotice
            font: DS.font(DS.Small)
            color: DS.textSecondary
            wrapMode: Text.Wrap
        }
        Text {
            objectName: "emptyTranscript"
            Layout.fillWidth: true
            visible: text.length > 0
            text: section.viewState.emptyTranscriptText
            font: DS.font(DS.Body)
            color: DS.textSecondary
            wrapMode: Text.Wrap
        }
        DiagnosticsCard {
            Layout.fillWidth: true
            Layout.maximumWidth: 680
            visible: section.viewState.diagnostics.length > 0
            text: section.viewState.diagnostics
        }
        Item {
            implicitHeight: 0
        }
    }
    footer: Item {
        width: 1
        height: 24
    }

    delegate: DSTranscriptRow {
        required property int index
        required property string time
        required property string speaker
        required property bool isYou
        required property bool startsRun
        required property string lineText
        required property string translation
        required property bool playing

        objectName: "transcriptRow"
        width: Math.min(section.width - 4, 840)
        speakerBeside: true
        timeLabel: time
        speakerName: speaker
        speakerHint: isYou ? "You (microphone)" : "Click to name this speaker"
        showSpeaker: startsRun
        text: lineText
        translationText: translation
        highlighted: playing
        onMoveRequested: section.viewState.seekRow(index)
        onSpeakerClicked: section.viewState.beginRenaming(index)
    }
}
