import QtQuick
import QtQuick.Layouts
import Tavrik.Design

// One line of a settings list: a leading view, the title, an optional
// trailing text and "Remove".
RowLayout {
    id: row

    required property string title
    property string trailingText
    default property alias leading: leadingSlot.data
    signal remove

    Layout.fillWidth: true
    spacing: DS.spaceL

    Item {
        id: leadingSlot
        implicitWidth: childrenRect.width
        implicitHeight: childrenRect.height
        Layout.alignment: Qt.AlignVCenter
    }
    Text {
        objectName: "exclusionRowTitle"
        Layout.fillWidth: true
        text: row.title
        font: DS.font(DS.BodyMedium)
        color: DS.text
        elide: Text.ElideRight
        maximumLineCount: 1
        textFormat: Text.PlainText
    }
    Text {
        objectName: "exclusionRowTrailing"
        visible: row.trailingText.length > 0
        text: row.trailingText
        font: DS.font(DS.Small)
        color: DS.textSecondary
        textFormat: Text.PlainText
        Component.onCompleted: font.features = {
            "tnum": 1
        }
    }
    DSButton {
        objectName: "removeButton"
        text: "Remove"
        variant: DSButtonStyle.Quiet
        size: DSButtonStyle.Small
        onClicked: row.remove()
    }
}
