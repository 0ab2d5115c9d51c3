import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Tavrik.Design

// One catalogue skill on the market page: an optional banner in its
// category's tint, the command pill and name, two lines of summary, and the
// category with where it is installed. The whole card opens the skill.
T.AbstractButton {
    id: card
    required property string command
    required property string name
    required property string summary
    required property string category
    required property int tint
    required property string badge
    required property string banner
    property bool showsBanner: false

    hoverEnabled: true
    padding: 0
    implicitHeight: column.implicitHeight
    Accessible.name: name

    background: Rectangle {
        radius: DS.radiusCard
        color: card.hovered ? DS.hover : DS.surface
    }
    contentItem: Item {}

    ColumnLayout {
        id: column
        anchors.fill: parent
        spacing: 0

        // The band's top corners follow the card's; its bottom edge is square.
        Item {
            objectName: "marketBanner"
            visible: card.showsBanner
            Layout.fillWidth: true
            Layout.preferredHeight: 92
            clip: true
            Rectangle {
                width: parent.width
                height: parent.height + DS.radiusCard
                radius: DS.radiusCard
                color: DS.tints[card.tint]
                opacity: 0.28
            }
            Text {
                anchors.centerIn: parent
                text: card.banner
                font: DS.font(DS.Display)
                color: DS.text
                opacity: 0.75
                textFormat: Text.PlainText
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.margins: DS.spaceL
            spacing: DS.spaceS

            RowLayout {
                Layout.fillWidth: true
                spacing: DS.spaceS
                Rectangle {
                    Layout.alignment: Qt.AlignTop
                    implicitWidth: commandText.implicitWidth + 12
                    implicitHeight: commandText.implicitHeight + 4
                    radius: DS.radiusSmall
                    color: DS.sunken
                    Text {
                        id: commandText
                        anchors.centerIn: parent
                        text: card.command
                        font: DS.font(DS.Mono)
                        color: DS.textSecondary
                        textFormat: Text.PlainText
                    }
                }
                // Beside a long command the name takes a second line.
                DSFittedText {
                    objectName: "marketName"
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignVCenter
                    role: DS.BodyStrong
                    text: card.name
                }
            }
            Text {
                Layout.fillWidth: true
                text: card.summary
                font: DS.font(DS.Small)
                lineHeight: font.pixelSize + 2 + 1
                lineHeightMode: Text.FixedHeight
                color: DS.textSecondary
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                textFormat: Text.PlainText
            }
            // Cards of one grid row share its height; the state line stays at the bottom.
            Item {
                Layout.fillHeight: true
                Layout.minimumHeight: DS.spaceXXS
            }
            RowLayout {
                Layout.fillWidth: true
                Text {
                    text: card.category
                    font: DS.font(DS.Caption)
                    color: DS.textTertiary
                    textFormat: Text.PlainText
                }
                Item {
                    Layout.fillWidth: true
                }
                DSBadge {
                    objectName: "marketBadge"
                    visible: card.badge.length > 0
                    text: card.badge
                    tone: DSBadge.Success
                }
                Text {
                    objectName: "marketInstall"
                    visible: card.badge.length === 0
                    text: "Install"
                    font: DS.font(DS.Caption)
                    color: DS.accentText
                    textFormat: Text.PlainText
                }
            }
        }
    }
    // The outline lies over the banner, inside the card's shape.
    Rectangle {
        anchors.fill: parent
        radius: DS.radiusCard
        color: "transparent"
        border.width: 1
        border.color: DS.border
    }
}
