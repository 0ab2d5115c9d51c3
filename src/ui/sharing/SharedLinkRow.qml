import QtQuick
import QtQuick.Layouts
import Tavrik.Design

// One uploaded item of the Library card: its kind's tile, the title over the
// date, then Copy link, Open and Remove. A rule follows every row but the last.
ColumnLayout {
    id: entry
    property string symbol
    property string title
    property string date
    property bool last: false
    property bool removing: false
    property bool canCopy: true
    property bool canOpen: true
    property bool canRemove: true
    signal copy
    signal open
    signal remove

    Layout.fillWidth: true
    spacing: 0

    RowLayout {
        Layout.fillWidth: true
        Layout.topMargin: DS.spaceS
        Layout.bottomMargin: DS.spaceS
        spacing: DS.spaceL

        DSRowTile {
            Layout.alignment: Qt.AlignVCenter
            symbol: entry.symbol
            tint: DS.textSecondary
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: 1
            DSText {
                objectName: "linkTitle"
                Layout.fillWidth: true
                role: DS.BodyStrong
                text: entry.title
                elide: Text.ElideRight
                maximumLineCount: 1
                textFormat: Text.PlainText
            }
            DSText {
                objectName: "linkDate"
                Layout.fillWidth: true
                role: DS.Caption
                text: entry.date
                color: DS.textTertiary
                elide: Text.ElideRight
                maximumLineCount: 1
                textFormat: Text.PlainText
                Component.onCompleted: font.features = {
                    "tnum": 1
                }
            }
        }
        DSButton {
            objectName: "copyLinkButton"
            Layout.alignment: Qt.AlignVCenter
            visible: entry.canCopy
            text: "Copy link"
            variant: DSButtonStyle.Quiet
            size: DSButtonStyle.Small
            onClicked: entry.copy()
        }
        DSButton {
            objectName: "openButton"
            Layout.alignment: Qt.AlignVCenter
            visible: entry.canOpen
            text: "Open"
            variant: DSButtonStyle.Quiet
            size: DSButtonStyle.Small
            onClicked: entry.open()
        }
        DSButton {
            objectName: "removeButton"
            Layout.alignment: Qt.AlignVCenter
            text: entry.removing ? "Removing…" : "Remove"
            enabled: entry.canRemove
            variant: DSButtonStyle.Danger
            size: DSButtonStyle.Small
            onClicked: entry.remove()
        }
    }
    DSDivider {
        objectName: "linkDivider"
        visible: !entry.last
    }
}
