import QtQuick
import Tavrik.Meetings

// The running clock of a recording, redrawn every second while shown.
Text {
    id: clock
    property date since
    required property MeetingsViewState viewState
    property int tick: 0

    text: { tick; return viewState.clockText(since) }
    Timer {
        interval: 1000
        repeat: true
        running: clock.visible
        onTriggered: clock.tick++
    }
}
