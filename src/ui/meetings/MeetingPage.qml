import QtQuick
import QtQuick.Layouts
import Tavrik.Design
import Tavrik.Meetings

// The selected meeting as a page: title block, action row, the audio card
// when its audio is kept (not while it is being recorded), then the summary,
// notes and transcript in one scrolling list.
ColumnLayout {
    id: page
    required property MeetingsViewModel model
    required property MeetingsViewState viewState

    spacing: DS.spaceL
    Component.onCompleted: viewState.pageShown()

    ColumnLayout {
        Layout.fillWidth: true
        spacing: DS.spaceXS
        DSSelectableText {
            objectName: "pageTitle"
            Layout.fillWidth: true
            text: page.viewState.pageTitle
            font: DS.font(DS.Heading)
        }
        Text {
            objectName: "pageSubtitle"
            Layout.fillWidth: true
            text: page.viewState.pageSubtitle
            font: DS.font(DS.Small)
            color: DS.textSecondary
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }
    }
    PageToolbar {
        Layout.fillWidth: true
        model: page.model
        summary: page.model.summary
        translation: page.model.translation
        exports: page.model.exports
        viewState: page.viewState
    }
    Rectangle {
        objectName: "audioCard"
        Layout.fillWidth: true
        visible: page.viewState.showsAudioCard
        implicitHeight: player.implicitHeight + 12
        radius: DS.radiusCard
        color: DS.sunken
        AudioPlayer {
            id: player
            x: 8
            y: 6
            width: parent.width - 16
            playback: page.model.player
            viewState: page.viewState
        }
    }
    TranscriptSection {
        Layout.fillWidth: true
        Layout.fillHeight: true
        exports: page.model.exports
        viewState: page.viewState
    }
}
