import QtQuick
import QtQuick.Templates as T
import Tavrik.Design

// A plain text field on a rounded surface with a strong border; no focus,
// hover or disabled look of its own.
T.TextField {
    id: control

    leftPadding: DS.spaceML
    rightPadding: DS.spaceML
    topPadding: 5
    bottomPadding: 5
    implicitWidth: Math.max(implicitBackgroundWidth, placeholderText.length > 0 ? placeholder.implicitWidth + leftPadding + rightPadding : 0, contentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(28, contentHeight + topPadding + bottomPadding)
    font: DS.font(DS.Body)
    color: DS.text
    placeholderTextColor: DS.textTertiary
    selectionColor: DS.accentSoft
    selectedTextColor: DS.text
    verticalAlignment: TextInput.AlignVCenter

    Text {
        id: placeholder
        x: control.leftPadding
        width: control.width - control.leftPadding - control.rightPadding
        height: control.height
        text: control.placeholderText
        font: control.font
        color: control.placeholderTextColor
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        visible: control.length === 0 && control.preeditText.length === 0
        textFormat: Text.PlainText
    }

    background: Rectangle {
        implicitWidth: 120
        radius: DS.radiusControl
        color: DS.surface
        border.width: 1
        border.color: DS.borderStrong
    }
}
