import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrik.Design

// The one look of multi-line text editors: plain text on the field colour
// inside a rounded box with a strong border, 8 from every side, scrolling
// within a fixed `boxHeight`. `text` is what the editor shows and holds.
Rectangle {
    id: box

    property alias text: area.text
    property alias font: area.font
    property alias placeholderText: area.placeholderText
    property alias editorObjectName: area.objectName
    property real boxHeight: 110

    Layout.fillWidth: true
    Layout.preferredHeight: boxHeight
    implicitWidth: 200
    implicitHeight: boxHeight
    radius: DS.radiusControl
    color: DS.surface
    border.width: 1
    border.color: DS.borderStrong

    ScrollView {
        anchors.fill: parent
        anchors.margins: 1
        clip: true

        TextArea {
            id: area
            font: DS.font(DS.Body)
            color: DS.text
            placeholderTextColor: DS.textTertiary
            selectionColor: DS.accentSoft
            selectedTextColor: DS.text
            wrapMode: TextEdit.Wrap
            textFormat: TextEdit.PlainText
            padding: DS.spaceM - 1
            background: null
        }
    }
}
