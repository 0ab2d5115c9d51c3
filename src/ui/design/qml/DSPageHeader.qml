import QtQuick
import QtQuick.Layouts
import Tavrik.Design

// A page's title and optional subtitle, both wrapping, and its actions at
// the trailing end, aligned with the bottom of the title column. Placed by
// anchors, not by a row layout: a layout sizes a wrapping text before it
// knows its width, so the header reported one height and drew another, and
// its actions fell onto what follows it.
Item {
    id: header
    property string title
    property string subtitle
    default property alias actions: actionRow.data

    Layout.fillWidth: true
    // From the texts' natural widths, which do not follow the width given.
    implicitWidth: Math.max(titleText.implicitWidth, subtitleText.visible ? subtitleText.implicitWidth : 0)
                   + (actionRow.implicitWidth > 0 ? kGap + actionRow.implicitWidth : 0)
    implicitHeight: Math.max(titles.implicitHeight, actionRow.implicitHeight)

    // Between the titles and the actions: the row's spacing on both sides of
    // a 16 spacer, as before.
    readonly property int kGap: 2 * DS.spaceXL + 16

    Column {
        id: titles
        // Takes what the actions leave; a long subtitle wraps instead of
        // pushing them out.
        anchors.left: parent.left
        anchors.right: actionRow.left
        anchors.rightMargin: actionRow.implicitWidth > 0 ? header.kGap : 0
        anchors.bottom: parent.bottom
        spacing: DS.spaceXXS
        Text {
            id: titleText
            width: parent.width
            text: header.title
            font: DS.font(DS.Title)
            color: DS.text
            textFormat: Text.PlainText
            // A title says what the page is about; it wraps rather than lose words.
            wrapMode: Text.Wrap
        }
        Text {
            id: subtitleText
            width: parent.width
            visible: header.subtitle.length > 0
            text: header.subtitle
            font: DS.font(DS.Body)
            lineHeight: font.pixelSize + 2 + 3
            lineHeightMode: Text.FixedHeight
            color: DS.textSecondary
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }
    }
    Row {
        id: actionRow
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        spacing: DS.spaceM
    }
}
