import QtQuick
import QtQuick.Controls as C
import QtQuick.Layouts
import QtQuick.Templates as T
import Tavrik.Design
import Tavrik.Recorder

// One recording on the recordings page: thumbnail (or its placeholder) with
// the length badge, the title, when it was made and whether it is in the
// library. A click opens it; the context menu offers the rest.
T.AbstractButton {
    id: card
    required property RecordingsPageModel pageModel
    required property var recordingId
    required property string title
    required property string durationText
    required property string dateText
    required property bool uploaded
    required property string thumbnail

    implicitHeight: thumbnailArea.height + texts.implicitHeight + 2 * DS.spaceM
    hoverEnabled: true
    Accessible.name: title
    onClicked: pageModel.open(recordingId)

    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: eventPoint => {
            menu.popup(card, eventPoint.position.x, eventPoint.position.y)
        }
    }

    C.Menu {
        id: menu
        objectName: "cardMenu"
        C.MenuItem {
            objectName: "menuOpen"
            text: "Open"
            onTriggered: card.pageModel.open(card.recordingId)
        }
        C.MenuItem {
            objectName: "menuShare"
            visible: card.pageModel.canShare
            height: visible ? implicitHeight : 0
            text: card.uploaded ? "Share…" : "Upload to library…"
            onTriggered: card.pageModel.share(card.recordingId)
        }
        C.MenuItem {
            objectName: "menuReveal"
            visible: card.pageModel.canReveal
            height: visible ? implicitHeight : 0
            text: "Show in Folder"
            onTriggered: card.pageModel.reveal(card.recordingId)
        }
        C.MenuSeparator {}
        C.MenuItem {
            objectName: "menuDelete"
            text: "Delete…"
            onTriggered: card.pageModel.askDelete(card.recordingId)
        }
    }

    background: Rectangle {
        radius: DS.radiusCard
        color: DS.surface
        border.width: 1
        border.color: DS.border
    }

    contentItem: Item {
        // The thumbnail's top corners follow the card's rounding.
        Rectangle {
            id: thumbnailArea
            x: 1
            y: 1
            width: parent.width - 2
            height: 140
            radius: DS.radiusCard - 1
            color: DS.sunken
            clip: true

            Rectangle {
                // squares the bottom corners
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: DS.radiusCard
                color: DS.sunken
            }
            DSIcon {
                anchors.centerIn: parent
                visible: picture.status !== Image.Ready
                symbol: "play.rectangle"
                size: 20
                color: DS.textTertiary
            }
            Image {
                id: picture
                objectName: "thumbnail"
                anchors.fill: parent
                source: card.thumbnail
                fillMode: Image.PreserveAspectCrop
                cache: false
                asynchronous: true
            }
            DSCornerMask {
                anchors.fill: parent
                radius: thumbnailArea.radius
                color: DS.surface
                roundsBottom: false
            }
            Rectangle {
                objectName: "durationBadge"
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.margins: DS.spaceM
                width: badgeText.implicitWidth + 12
                height: badgeText.implicitHeight + 4
                radius: 4
                color: Qt.rgba(0, 0, 0, 0.6)
                Text {
                    id: badgeText
                    anchors.centerIn: parent
                    text: card.durationText
                    font.family: DS.font(DS.Caption).family
                    font.pixelSize: 11
                    font.weight: Font.Medium
                    // monospaced digits where the font has them
                    Component.onCompleted: font.features = {
                        "tnum": 1
                    }
                    color: "white"
                    textFormat: Text.PlainText
                }
            }
        }

        ColumnLayout {
            id: texts
            anchors.top: thumbnailArea.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.topMargin: DS.spaceM
            anchors.leftMargin: DS.spaceL
            anchors.rightMargin: DS.spaceL
            spacing: DS.spaceXS

            DSFittedText {
                objectName: "cardTitle"
                Layout.fillWidth: true
                role: DS.BodyStrong
                text: card.title
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: DS.spaceS

                Text {
                    objectName: "cardDate"
                    // The date gives way before the place does on a narrow card.
                    Layout.fillWidth: true
                    Layout.minimumWidth: 0
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    text: card.dateText
                    font.family: DS.font(DS.Caption).family
                    font.pixelSize: 11
                    font.weight: Font.Medium
                    // monospaced digits where the font has them
                    Component.onCompleted: font.features = {
                        "tnum": 1
                    }
                    color: DS.textTertiary
                    textFormat: Text.PlainText
                }
                Text {
                    text: "·"
                    font.pixelSize: 11
                    color: DS.textTertiary
                }
                DSIcon {
                    symbol: card.uploaded ? "icloud.and.arrow.up" : "internaldrive"
                    size: 11
                    color: DS.textTertiary
                }
                Text {
                    objectName: "cardPlace"
                    text: card.uploaded ? "In your library" : "On this computer"
                    font.family: DS.font(DS.Caption).family
                    font.pixelSize: 11
                    font.weight: Font.Medium
                    color: DS.textTertiary
                    textFormat: Text.PlainText
                }
                DSIconButton {
                    objectName: "cardShare"
                    visible: card.pageModel.canShare
                    small: true
                    symbol: card.uploaded ? "person.2" : "lock.icloud"
                    label: card.uploaded ? "Who can see this" : "Upload to your private library"
                    onClicked: card.pageModel.share(card.recordingId)
                }
            }
        }
    }
}
