// How long ago `since` was, as a running clock (4:07, 1:02:33). It carries
// no style of its own: font and colour come from where it is placed. It
// ticks every second while its window is on screen; `active` forces it.
import QtQuick
import Tavrik.Design
import Tavrik.Meetings.Side

Text {
    id: root

    property date since
    property bool active: PipAnimations.active

    text: ticker.text
    textFormat: Text.PlainText

    ElapsedTicker {
        id: ticker
        since: root.since
        active: root.active
    }
}
