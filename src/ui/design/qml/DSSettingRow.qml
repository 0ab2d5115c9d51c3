import QtQuick
import QtQuick.Layouts
import Tavrik.Design

// A setting's title and optional detail, with its control pushed to the
// trailing edge. Placed by anchors, not by a row layout: a layout sizes a
// wrapping detail before it knows its width, so a row reported one line
// fewer than it drew and its card cut the last one.
Item {
    id: row
    property string title
    property string detail
    // Between the texts and the control.
    property int spacing: DS.spaceXL
    default property alias control: controlSlot.data

    Layout.fillWidth: true
    // From the texts' natural widths, which do not follow the width given.
    implicitWidth: Math.max(titleText.implicitWidth, detailText.visible ? detailText.implicitWidth : 0)
                   + (controlSlot.implicitWidth > 0 ? spacing + controlSlot.implicitWidth : 0)
    implicitHeight: Math.max(texts.implicitHeight, controlSlot.implicitHeight)

    Column {
        id: texts
        anchors.left: parent.left
        anchors.right: controlSlot.left
        anchors.rightMargin: controlSlot.implicitWidth > 0 ? row.spacing : 0
        anchors.verticalCenter: parent.verticalCenter
        spacing: 1
        Text {
            id: titleText
            width: parent.width
            text: row.title
            font: DS.font(DS.BodyMedium)
            color: DS.text
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }
        Text {
            id: detailText
            width: parent.width
            visible: row.detail.length > 0
            text: row.detail
            font: DS.font(DS.Small)
            lineHeight: font.pixelSize + 1 + 3
            lineHeightMode: Text.FixedHeight
            color: DS.textSecondary
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }
    }
    Row {
        id: controlSlot
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
    }
}
