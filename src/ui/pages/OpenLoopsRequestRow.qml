import QtQuick
import QtQuick.Layouts
import Tavrik.Design

// One group of customer requests: its wording over the first three meetings
// it came from, how many meetings asked, and sending it to Linear when Linear
// is connected.
RowLayout {
    id: row
    // A row of OpenLoopsModel.requestRows.
    required property var entry
    property bool sendable: false
    signal sendClicked

    objectName: "requestRow"
    Layout.fillWidth: true
    Layout.leftMargin: DS.spaceL
    Layout.rightMargin: DS.spaceL
    Layout.topMargin: DS.spaceM
    Layout.bottomMargin: DS.spaceM
    spacing: DS.spaceL

    ColumnLayout {
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignTop
        spacing: DS.spaceXXS

        Text {
            objectName: "requestText"
            Layout.fillWidth: true
            text: row.entry.text
            font: DS.font(DS.Body)
            color: DS.text
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }
        Text {
            objectName: "requestMeetings"
            Layout.fillWidth: true
            text: row.entry.meetings
            font: DS.font(DS.Small)
            color: DS.textSecondary
            maximumLineCount: 1
            elide: Text.ElideRight
            textFormat: Text.PlainText
        }
    }
    Item {
        Layout.preferredWidth: DS.spaceM
    }
    DSBadge {
        objectName: "requestCount"
        Layout.alignment: Qt.AlignTop
        Layout.topMargin: 3
        text: row.entry.countText
        tone: row.entry.accent ? DSBadge.Accent : DSBadge.Neutral
    }
    DSButton {
        objectName: "sendToLinear"
        Layout.alignment: Qt.AlignTop
        visible: row.sendable
        text: "Send to Linear\u2026"
        variant: DSButtonStyle.Quiet
        size: DSButtonStyle.Small
        onClicked: row.sendClicked()
    }
}
