import QtQuick
import Tavrik.Design

// The symbol at the start of a website or word line, centred in 20 of width.
Item {
    property alias symbol: glyph.symbol

    implicitWidth: 20
    implicitHeight: 20

    DSIcon {
        id: glyph
        anchors.centerIn: parent
        size: 14
        color: DS.textSecondary
    }
}
