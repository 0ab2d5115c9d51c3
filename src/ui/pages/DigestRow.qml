import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Tavrik.Design

// One day report as a diary line: the day, the headline and two lines of the
// summary; a click anywhere on the line opens the whole summary and the
// highlights below the headline, and closes them again.
Item {
    id: row

    // {day, title, summary, highlights: [lines]} as the Life page's model makes it.
    required property var digest
    property bool expanded: false
    readonly property bool hover: pointer.hovered

    implicitWidth: column.implicitWidth + 24
    implicitHeight: column.implicitHeight + 24
    Layout.fillWidth: true
    clip: true

    // Opening and closing grow and shrink the row with the ease-out.
    Behavior on implicitHeight {
        NumberAnimation {
            duration: DS.standardDuration
            easing.type: Easing.OutCubic
        }
    }

    HoverHandler {
        id: pointer
    }
    FontMetrics {
        id: titleMetrics
        font: DS.font(DS.BodyStrong)
    }
    FontMetrics {
        id: dayMetrics
        font: DS.font(DS.Caption)
    }
    Rectangle {
        anchors.fill: parent
        radius: DS.radiusCard
        color: row.hover ? DS.hover : "transparent"
    }

    ColumnLayout {
        id: column
        x: 12
        y: 12
        width: row.width - 24
        spacing: DS.spaceS

        T.AbstractButton {
            objectName: "digestLine"
            Layout.fillWidth: true
            implicitHeight: line.implicitHeight
            Accessible.name: row.digest.title
            onClicked: row.expanded = !row.expanded

            contentItem: Item {}
            background: RowLayout {
                id: line
                spacing: DS.spaceXL

                Text {
                    objectName: "digestDay"
                    Layout.preferredWidth: 92
                    Layout.alignment: Qt.AlignTop
                    // Sits on the headline's first baseline.
                    topPadding: Math.max(0, titleMetrics.ascent - dayMetrics.ascent)
                    text: row.digest.day
                    font: DS.font(DS.Caption)
                    color: DS.textTertiary
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                    Component.onCompleted: font.features = {
                        "tnum": 1
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.maximumWidth: 680
                    Layout.alignment: Qt.AlignTop
                    spacing: DS.spaceXXS

                    Text {
                        id: titleText
                        objectName: "digestTitle"
                        Layout.fillWidth: true
                        text: row.digest.title
                        font: DS.font(DS.BodyStrong)
                        color: DS.text
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                    }
                    Text {
                        objectName: "digestSummary"
                        Layout.fillWidth: true
                        visible: text.length > 0
                        text: row.digest.summary
                        font: DS.font(DS.Body)
                        lineHeight: font.pixelSize + 2 + 3
                        lineHeightMode: Text.FixedHeight
                        color: DS.textSecondary
                        wrapMode: Text.Wrap
                        maximumLineCount: row.expanded ? 100000 : 2
                        elide: Text.ElideRight
                        textFormat: Text.PlainText
                    }
                }
                Item {
                    Layout.fillWidth: true
                    Layout.minimumWidth: 0
                }
                DSIcon {
                    objectName: "digestChevron"
                    Layout.alignment: Qt.AlignTop
                    Layout.topMargin: Math.max(0, (titleText.implicitHeight - size) / 2)
                    symbol: row.expanded ? "chevron.up" : "chevron.down"
                    size: 10
                    color: DS.textTertiary
                }
            }
        }

        Column {
            objectName: "digestHighlights"
            Layout.leftMargin: 92 + DS.spaceXL
            Layout.fillWidth: true
            Layout.maximumWidth: 680
            visible: row.expanded && row.digest.highlights.length > 0
            spacing: DS.spaceXS

            Repeater {
                model: row.expanded ? row.digest.highlights : []

                DSSelectableText {
                    required property string modelData
                    objectName: "digestHighlight"
                    width: parent.width
                    text: "\u2022 " + modelData
                    font: DS.font(DS.Body)
                    color: DS.text
                }
            }
        }
    }
}
