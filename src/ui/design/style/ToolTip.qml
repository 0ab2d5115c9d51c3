import QtQuick
import QtQuick.Templates as T
import Tavrik.Design

// Tooltips (icon buttons, cut list-row titles) in the palette, so they
// follow the appearance like everything around them.
T.ToolTip {
    id: control

    x: parent ? (parent.width - implicitWidth) / 2 : 0
    y: -implicitHeight - 4
    implicitWidth: Math.min(contentItem.implicitWidth + leftPadding + rightPadding, 360)
    implicitHeight: contentItem.implicitHeight + topPadding + bottomPadding
    leftPadding: DS.spaceM
    rightPadding: DS.spaceM
    topPadding: DS.spaceXS
    bottomPadding: DS.spaceXS
    margins: DS.spaceS
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutsideParent | T.Popup.CloseOnReleaseOutsideParent

    contentItem: Text {
        text: control.text
        font: DS.font(DS.Small)
        color: DS.text
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
    }
    background: Rectangle {
        radius: DS.radiusControl
        color: DS.surface
        border.width: 1
        border.color: DS.border
    }
}
