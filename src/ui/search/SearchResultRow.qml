import QtQuick
import QtQuick.Templates as T
import Tavrik.Design
import Tavrik.Search

// One search result: the app's icon, then its title with the pinned, copied
// and related marks, where and when it was seen, its note, and the matched
// passage with the query's words marked.
Item {
    id: row
    property string bundleID
    property string appName
    property string title
    property string time
    property string snippet
    property string note
    property bool copied: false
    property bool pinned: false
    property bool related: false
    property bool selected: false
    property bool hover: hoverHandler.hovered

    signal clicked
    signal doubleClicked

    implicitWidth: 400
    implicitHeight: Math.max(56, column.implicitHeight + 16)

    Rectangle {
        anchors.fill: parent
        radius: DS.radiusCard
        color: row.selected ? DS.accentSoft : row.hover ? DS.hover : Qt.rgba(DS.hover.r, DS.hover.g, DS.hover.b, 0)
        Behavior on color {
            ColorAnimation {
                duration: DS.quickDuration
                easing.type: Easing.OutCubic
            }
        }
    }
    HoverHandler {
        id: hoverHandler
    }
    MouseArea {
        anchors.fill: parent
        onClicked: row.clicked()
        onDoubleClicked: row.doubleClicked()
    }

    Image {
        x: 8
        y: 9
        width: 20
        height: 20
        source: PreviewImages.appIcon(row.bundleID)
        sourceSize: Qt.size(40, 40)
        smooth: true
        Accessible.ignored: true
    }
    Column {
        id: column
        x: 40
        y: 8
        width: row.width - 48
        spacing: DS.spaceXXS

        Row {
            width: parent.width
            spacing: DS.spaceS

            DSIcon {
                visible: row.pinned
                anchors.verticalCenter: parent.verticalCenter
                symbol: "pin.fill"
                size: 10
                color: DS.accent
                Accessible.ignored: false
                Accessible.name: "Pinned"
            }
            DSIcon {
                visible: row.copied
                anchors.verticalCenter: parent.verticalCenter
                symbol: "doc.on.clipboard"
                size: 10
                color: DS.textTertiary
                Accessible.ignored: false
                Accessible.name: "Copied"
            }
            DSFittedText {
                id: titleText
                objectName: "resultTitle"
                anchors.verticalCenter: parent.verticalCenter
                // What the marks beside it take, each with the row's spacing.
                width: Math.min(implicitWidth, parent.width - (row.pinned ? 10 + parent.spacing : 0) - (row.copied ? 10 + parent.spacing : 0) - (row.related ? relatedBadge.width + parent.spacing : 0))
                role: DS.BodyStrong
                maximumLineCount: 1
                text: row.title
            }
            DSBadge {
                id: relatedBadge
                visible: row.related
                anchors.verticalCenter: parent.verticalCenter
                text: "Related"
                tone: DSBadge.Neutral
                HoverHandler {
                    id: relatedHover
                }
                T.ToolTip.text: "Found by meaning, not by the words you typed"
                T.ToolTip.visible: relatedHover.hovered
                T.ToolTip.delay: 600
            }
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
        Rectangle {
            visible: row.note.length > 0
            width: Math.min(noteRow.implicitWidth + 12, parent.width)
            height: noteRow.implicitHeight + 4
            radius: DS.radiusSmall
            color: DS.highlight

            Row {
                id: noteRow
                x: 6
                y: 2
                width: parent.width - 12
                spacing: DS.spaceXS

                DSIcon {
                    y: Math.max(0, noteText.baselineOffset - height + 1)
                    symbol: "note.text"
                    size: 10
                    color: DS.text
                }
                Text {
                    id: noteText
                    width: Math.min(implicitWidth, parent.width - 14)
                    text: row.note
                    font: Qt.font({
                        "family": DS.font(DS.Body).family,
                        "pixelSize": 12,
                        "weight": Font.Medium
                    })
                    color: DS.text
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                }
            }
        }
        Text {
            objectName: "snippet"
            width: parent.width
            text: SearchText.highlightTerms(row.snippet, DS.highlight)
            textFormat: Text.RichText
            font: DS.font(DS.Small)
            lineHeight: 16
            lineHeightMode: Text.FixedHeight
            color: DS.text
            wrapMode: Text.Wrap
            maximumLineCount: 2
        }
    }
}
