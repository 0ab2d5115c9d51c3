import QtQuick
import Tavrik.Design

// A card: content on the surface colour with a hairline border, clipped.
// Clipping is to the card's rectangle (the software renderer clips only to
// rectangles); content keeps clear of the corners by its own padding.
Rectangle {
    id: card
    default property alias content: holder.data
    property real cornerRadius: 10

    radius: cornerRadius
    color: DS.surface
    clip: true
    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    Item {
        id: holder
        anchors.fill: parent
    }
    Rectangle {
        anchors.fill: parent
        radius: card.cornerRadius
        color: "transparent"
        border.width: 0.5
        border.color: DS.border
    }
}
