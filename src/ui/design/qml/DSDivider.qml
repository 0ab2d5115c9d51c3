import QtQuick
import QtQuick.Layouts
import Tavrik.Design

// A 1-high hairline as wide as its layout.
Rectangle {
    implicitHeight: 1
    Layout.fillWidth: true
    Layout.preferredHeight: 1
    color: DS.border
}
