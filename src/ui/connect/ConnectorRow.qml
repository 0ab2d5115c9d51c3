import QtQuick
import QtQuick.Layouts
import Tavrik.Design

// A row of the connected apps card: the app's tile, its name over a summary
// of at most two lines, then "Connected" with Edit and Disconnect, or Connect.
RowLayout {
    id: row
    property string name
    property string summary
    property string symbol
    property bool connected: false
    property bool canConnect: true
    property bool canDisconnect: true
    signal open
    signal disconnect

    Layout.fillWidth: true
    spacing: DS.spaceL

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
            objectName: "connectorName"
            Layout.fillWidth: true
            text: row.name
            font: DS.font(DS.BodyStrong)
            color: DS.text
            elide: Text.ElideRight
            textFormat: Text.PlainText
        }
        Text {
            Layout.fillWidth: true
            text: row.summary
            font: DS.font(DS.Small)
            color: DS.textSecondary
            wrapMode: Text.Wrap
            elide: Text.ElideRight
            maximumLineCount: 2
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
        objectName: "editButton"
        Layout.alignment: Qt.AlignVCenter
        visible: row.connected && row.canConnect
        text: "Edit"
        variant: DSButtonStyle.Quiet
        size: DSButtonStyle.Small
        onClicked: row.open()
    }
    DSButton {
        objectName: "disconnectButton"
        Layout.alignment: Qt.AlignVCenter
        visible: row.connected && row.canDisconnect
        text: "Disconnect"
        variant: DSButtonStyle.Secondary
        size: DSButtonStyle.Small
        onClicked: row.disconnect()
    }
    DSButton {
        objectName: "connectButton"
        Layout.alignment: Qt.AlignVCenter
        visible: !row.connected && row.canConnect
        text: "Connect"
        variant: DSButtonStyle.Secondary
        size: DSButtonStyle.Small
        onClicked: row.open()
    }
}
