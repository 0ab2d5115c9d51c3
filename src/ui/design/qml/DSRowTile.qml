import QtQuick
import Tavrik.Design

// A list row's 28 x 28 glyph tile.
Rectangle {
    id: tile
    property string symbol
    property color tint: DS.textSecondary

    implicitWidth: 28
    implicitHeight: 28
    radius: DS.radiusField
    color: DS.sunken

    DSIcon {
        anchors.centerIn: parent
        symbol: tile.symbol
        size: 15
        color: tile.tint
    }
}
