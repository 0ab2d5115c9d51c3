import QtQuick
import QtQuick.Layouts
import Tavrik.Design

// A row of the AI tools card: the tool's tile, its title over one line of
// subtitle, an optional "Connected" badge and the row's one button.
RowLayout {
    id: row
    property string symbol
    property string title
    property string subtitle
    property bool connected: false
    property alias buttonLabel: button.text
    property alias buttonVariant: button.variant
    property alias buttonEnabled: button.enabled
    signal clicked

    Layout.fillWidth: true
    spacing: DS.spaceM

    DSRowTile {
        Layout.alignment: Qt.AlignVCenter
        symbol: row.symbol
        tint: DS.textSecondary
    }
    ColumnLayout {
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignVCenter
        spacing: 1
        Text {
            Layout.fillWidth: true
            text: row.title
            font: DS.font(DS.BodyStrong)
            color: DS.text
            elide: Text.ElideRight
            textFormat: Text.PlainText
        }
        Text {
            objectName: "toolSubtitle"
            Layout.fillWidth: true
            text: row.subtitle
            font: DS.font(DS.Small)
            color: DS.textSecondary
            elide: Text.ElideRight
            maximumLineCount: 1
            textFormat: Text.PlainText
        }
    }
    DSBadge {
        objectName: "connectedBadge"
        Layout.alignment: Qt.AlignVCenter
        visible: row.connected
        text: "Connected"
        tone: DSBadge.Success
    }
    DSButton {
        id: button
        objectName: "toolButton"
        Layout.alignment: Qt.AlignVCenter
        variant: DSButtonStyle.Secondary
        size: DSButtonStyle.Small
        onClicked: row.clicked()
    }
}
