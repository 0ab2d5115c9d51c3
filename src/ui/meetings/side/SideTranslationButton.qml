// The button that opens the translation menu, on the call card and in the footer.
import QtQuick
import Tavrik.Meetings.Side

SideMenuButton {
    required property MeetingSideModel model

    symbol: "character.bubble"
    text: model.translationLabel
    busy: model.working
    tooltip: model.translationTooltip
}
