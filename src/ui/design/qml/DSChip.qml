import QtQuick
import Tavrik.Design

// A small capsule label: optional swatch, optional glyph, text. Switching
// `isOn` changes only its colours.
Item {
    id: chip
    property string text
    property string symbol
    // A swatch colour, or nothing.
    property var color: undefined
    property bool isOn: false
    readonly property color foreground: isOn ? DS.accentText : DS.textSecondary

    implicitWidth: row.implicitWidth + 18
    implicitHeight: 22

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: chip.isOn ? DS.accentSoft : DS.sunken
    }
    Row {
        id: row
        x: 9
        anchors.verticalCenter: parent.verticalCenter
        spacing: DS.spaceXS

        Rectangle {
            visible: chip.color !== undefined && chip.color !== null
            anchors.verticalCenter: parent.verticalCenter
            width: 8
            height: 8
            radius: DS.radiusTiny
            color: visible ? chip.color : "transparent"
        }
        DSIcon {
            visible: chip.symbol.length > 0
            anchors.verticalCenter: parent.verticalCenter
            symbol: chip.symbol
            size: 11
            color: chip.foreground
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: chip.text
            font: DS.font(DS.Caption)
            color: chip.foreground
            maximumLineCount: 1
            textFormat: Text.PlainText
        }
    }
}
