import QtQuick
import Tavrik.Design
import Tavrik.Search

// One result of the side panel's search: the app's icon, the title, app and
// time, and the passage with the search's words marked.
Item {
    id: row
    property string bundleID
    property string title
    property string appName
    property string time
    property string snippet
    property bool isSelected: false

    signal clicked

    implicitHeight: column.implicitHeight + 16
    Accessible.role: Accessible.ListItem
    Accessible.name: title
    Accessible.selected: isSelected

    Rectangle {
        anchors.fill: parent
        radius: DS.radiusCard
        color: row.isSelected ? DS.accentSoft : hover.hovered ? DS.hover : "transparent"
    }
    HoverHandler {
        id: hover
    }
    TapHandler {
        onTapped: row.clicked()
    }
    Image {
        x: 8
        y: 8
        width: 20
        height: 20
        source: PreviewImages.appIcon(row.bundleID)
        sourceSize: Qt.size(40, 40)
        Accessible.ignored: true
    }
    Column {
        id: column
        x: 36
        y: 8
        width: row.width - 44
        spacing: 1

        Text {
            width: parent.width
            text: row.title || row.appName
            font: DS.font(DS.BodyStrong)
            color: DS.text
            elide: Text.ElideRight
            maximumLineCount: 1
            textFormat: Text.PlainText
        }
        Text {
            width: parent.width
            text: row.appName + " · " + row.time
            font: DS.font(DS.Small)
            color: DS.textSecondary
            elide: Text.ElideRight
            maximumLineCount: 1
            textFormat: Text.PlainText
        }
        Text {
            topPadding: DS.spaceXXS
            width: parent.width
            text: SearchText.highlightTerms(row.snippet, DS.highlight)
            textFormat: Text.RichText
            font: DS.font(DS.Small)
            color: DS.text
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
    }
}
