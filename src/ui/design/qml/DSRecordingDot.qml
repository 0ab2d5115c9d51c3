import QtQuick
import Tavrik.Design

// The static recording mark: an 8 dot in a 14 halo.
Item {
    implicitWidth: 14
    implicitHeight: 14
    Accessible.role: Accessible.Indicator
    Accessible.name: qsTr("Recording")

    Rectangle {
        anchors.fill: parent
        radius: DS.radiusField
        color: DS.recording
        opacity: 0.22
    }
    Rectangle {
        anchors.centerIn: parent
        width: 8
        height: 8
        radius: width / 2
        color: DS.recording
    }
}
