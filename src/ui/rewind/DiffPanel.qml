import QtQuick
import QtQuick.Templates as T
import Tavrik.Design
import Tavrik.Rewind

// The comparison of the shown moment's text with the base moment, line by
// line. Closing it ends the comparison.
Column {
    id: diff
    required property var model
    property var panel: null

    width: 440

    PanelHeader {
        width: parent.width
        title: "What changed"
        panel: diff.panel
        onCloseRequested: diff.model.compare.close()
    }
    Item {
        width: 1
        height: diff.model.compare.hasCompareBase ? 12 : 0
    }
    Column {
        visible: diff.model.compare.hasCompareBase
        x: 16
        width: parent.width - 32
        spacing: 1
        Text {
            objectName: "compareLabel"
            width: parent.width
            text: diff.model.compare.hasCompareBase ? (diff.model.playhead && diff.model.compareLabel()) : ""
            font: DS.font(DS.Small)
            color: DS.textSecondary
            textFormat: Text.PlainText
            elide: Text.ElideRight
        }
        Text {
            text: "Move the playhead to compare"
            font: DS.font(DS.Caption)
            color: DS.textTertiary
            textFormat: Text.PlainText
        }
    }
    Item {
        width: 1
        height: 8
    }
    Flickable {
        id: scroller
        width: parent.width
        height: Math.min(460, Math.max(120, lines.implicitHeight))
        contentHeight: lines.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: lines
            width: scroller.width
            spacing: 1
            bottomPadding: DS.spaceL

            Text {
                objectName: "diffMessage"
                visible: diff.model.compare.diffLines.length === 0
                x: 16
                topPadding: DS.spaceXL
                bottomPadding: DS.spaceXL
                width: parent.width - 32
                text: (diff.model.entry.id ?? -1) === (diff.model.compare.compareBase.id ?? -1) ? "This is the base moment" : "No text differences"
                font: DS.font(DS.Small)
                color: DS.textSecondary
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
            }
            Repeater {
                model: diff.model.compare.diffLines
                Rectangle {
                    id: row
                    required property var modelData
                    readonly property bool added: modelData.kind === TimelineViewModel.Added
                    readonly property bool removed: modelData.kind === TimelineViewModel.Removed
                    objectName: "diffRow"
                    width: lines.width
                    height: lineText.implicitHeight + 8
                    color: removed ? DS.dangerSoft : added ? DS.successSoft : "transparent"

                    Text {
                        x: 16
                        y: 4
                        width: 12
                        horizontalAlignment: Text.AlignHCenter
                        text: row.modelData.marker
                        font: DS.font(DS.BodyStrong)
                        color: row.added ? DS.success : row.removed ? DS.danger : DS.textTertiary
                        textFormat: Text.PlainText
                        Accessible.name: row.modelData.markerName
                    }
                    DSSelectableText {
                        id: lineText
                        x: 16 + 12 + 8
                        y: 4
                        width: row.width - x - 16
                        text: row.modelData.text
                        font: DS.font(DS.Small)
                        color: row.added || row.removed ? DS.text : DS.textSecondary
                    }
                }
            }
        }
    }
}
