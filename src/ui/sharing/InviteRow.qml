import QtQuick
import QtQuick.Layouts
import Tavrik.Design

// One invited person: the address, whether they opened the item, and Remove.
RowLayout {
    id: row
    property string email
    property bool viewed: false
    property bool busy: false
    signal remove

    Layout.fillWidth: true
    Layout.minimumHeight: 28
    spacing: DS.spaceM

    DSIcon {
        Layout.alignment: Qt.AlignVCenter
        symbol: "person.crop.circle"
        size: 14
        color: DS.textSecondary
    }
    DSText {
        objectName: "inviteEmail"
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignVCenter
        role: DS.Body
        text: row.email
        elide: Text.ElideRight
        maximumLineCount: 1
        textFormat: Text.PlainText
    }
    DSBadge {
        objectName: "inviteBadge"
        Layout.alignment: Qt.AlignVCenter
        text: row.viewed ? "Opened" : "Invited"
        tone: row.viewed ? DSBadge.Success : DSBadge.Neutral
    }
    DSButton {
        objectName: "inviteRemove"
        Layout.alignment: Qt.AlignVCenter
        text: "Remove"
        variant: DSButtonStyle.Quiet
        size: DSButtonStyle.Small
        enabled: !row.busy
        onClicked: row.remove()
    }
}
