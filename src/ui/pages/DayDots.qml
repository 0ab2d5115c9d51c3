import QtQuick
import Tavrik.Design

// On which days of the Life page's window something came up, one dot a day
// (oldest at the left), then how long ago it was last seen.
Row {
    id: dots

    // One flag per day, oldest first.
    property var days: []
    // How long ago it was last seen ("5m", "3h", "2d").
    property string age

    spacing: DS.spaceXS

    Row {
        objectName: "dayDotRow"
        anchors.verticalCenter: parent.verticalCenter
        spacing: DS.spaceXXS
        Accessible.ignored: true

        Repeater {
            model: dots.days

            Rectangle {
                required property bool modelData
                objectName: "dayDot"
                width: 6
                height: 6
                radius: 3
                color: modelData ? DS.accent : DS.borderStrong
            }
        }
    }
    Text {
        objectName: "dayDotsAge"
        anchors.verticalCenter: parent.verticalCenter
        width: Math.max(28, implicitWidth)
        horizontalAlignment: Text.AlignRight
        text: dots.age
        font: DS.font(DS.Caption)
        color: DS.textTertiary
        textFormat: Text.PlainText
        Component.onCompleted: font.features = {
            "tnum": 1
        }
    }
}
