import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Tavrik.Design

// One choice of who may open an item: its tile, title and caption, and a
// checkmark while selected. The whole row takes the click. Hover fades in a
// quick ease-out, selection in the standard one.
T.AbstractButton {
    id: row
    property string symbol
    property string title
    property string caption
    property bool selected: false
    // Follows the pointer; a picture of the hovered look may set it.
    property bool hover: hovered

    hoverEnabled: true
    padding: 0
    leftPadding: DS.spaceL
    rightPadding: DS.spaceL
    topPadding: DS.spaceS
    bottomPadding: DS.spaceS
    Layout.fillWidth: true
    implicitWidth: content.implicitWidth + leftPadding + rightPadding
    implicitHeight: Math.max(48, content.implicitHeight + topPadding + bottomPadding)
    opacity: enabled ? 1 : 0.4
    Accessible.role: Accessible.RadioButton
    Accessible.name: title
    Accessible.description: caption
    Accessible.checkable: true
    Accessible.checked: selected
    Accessible.selected: selected

    background: Item {
        Rectangle {
            anchors.fill: parent
            radius: DS.radiusCard
            color: DS.hover
            opacity: !row.selected && row.hover && row.enabled ? 1 : 0
            Behavior on opacity {
                NumberAnimation {
                    duration: DS.quickDuration
                    easing.type: Easing.OutCubic
                }
            }
        }
        Rectangle {
            anchors.fill: parent
            radius: DS.radiusCard
            color: DS.accentSoft
            opacity: row.selected ? 1 : 0
            Behavior on opacity {
                NumberAnimation {
                    duration: DS.standardDuration
                    easing.type: Easing.OutCubic
                }
            }
        }
    }

    contentItem: RowLayout {
        id: content
        spacing: DS.spaceL

        DSRowTile {
            Layout.alignment: Qt.AlignVCenter
            symbol: row.symbol
            tint: row.selected ? DS.accent : DS.textSecondary
            Behavior on tint {
                ColorAnimation {
                    duration: DS.standardDuration
                    easing.type: Easing.OutCubic
                }
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: 1
            DSText {
                objectName: "visibilityTitle"
                Layout.fillWidth: true
                role: DS.BodyStrong
                text: row.title
                elide: Text.ElideRight
                textFormat: Text.PlainText
            }
            DSText {
                Layout.fillWidth: true
                role: DS.Small
                color: DS.textSecondary
                text: row.caption
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
            }
        }
        DSIcon {
            objectName: "visibilityCheck"
            Layout.alignment: Qt.AlignVCenter
            symbol: "checkmark"
            size: 12
            color: DS.accent
            opacity: row.selected ? 1 : 0
            Behavior on opacity {
                NumberAnimation {
                    duration: DS.standardDuration
                    easing.type: Easing.OutCubic
                }
            }
        }
    }
}
