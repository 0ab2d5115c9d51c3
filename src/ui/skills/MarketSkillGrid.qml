import QtQuick
import QtQuick.Layouts
import Tavrik.Design

// A grid of as many equal columns as fit at `minimumColumnWidth` or wider,
// 12 apart both ways; the cards of one row share its height.
GridLayout {
    id: grid
    property int minimumColumnWidth: 230
    readonly property real cellWidth: (width - (columns - 1) * columnSpacing) / columns

    Layout.fillWidth: true
    columns: Math.max(1, Math.floor((width + columnSpacing) / (minimumColumnWidth + columnSpacing)))
    columnSpacing: DS.spaceL
    rowSpacing: DS.spaceL
}
