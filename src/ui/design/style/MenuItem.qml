import QtQuick
import QtQuick.Templates as T
import Tavrik.Design

// A menu entry; a checked entry carries a check at its leading edge.
T.MenuItem {
    id: control

    implicitWidth: leftPadding + title.implicitWidth + rightPadding
    implicitHeight: 24
    leftPadding: DS.spaceXXXL
    rightPadding: DS.spaceML
    hoverEnabled: true
    opacity: enabled ? 1 : 0.45

    contentItem: Text {
        id: title
        text: control.text
        font: DS.font(DS.Body)
        color: DS.text
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        textFormat: Text.PlainText
    }
    background: Rectangle {
        implicitWidth: 160
        radius: DS.radiusSmall
        color: control.highlighted || control.hovered ? DS.hover : "transparent"
        DSIcon {
            visible: control.checked
            x: 7
            anchors.verticalCenter: parent.verticalCenter
            symbol: "checkmark"
            size: 11
            color: DS.text
        }
    }
}
