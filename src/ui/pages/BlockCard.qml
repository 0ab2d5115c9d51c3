import QtQuick
import QtQuick.Controls as C
import QtQuick.Layouts
import QtQuick.Templates as T
import Tavrik.Design
import Tavrik.Pages

// One half hour of the Library page: its write-up (or that there is none),
// the write and Ask buttons, the moment count with the write-up's chips, and
// up to four thumbnails beside the tile that opens the half hour in Rewind.
// The thumbnails are asked for when the card is made and go with it: the
// page's list makes cards only for rows on screen.
Rectangle {
    id: card
    required property LibraryModel library
    required property double startKey
    required property bool written
    required property string title
    required property string summary
    required property string project
    required property var organizations
    required property var apps
    required property string momentsText
    required property string allText
    required property bool writing
    // [{source, capturedAt, help}] of this half hour, in capture order.
    property var frames: []

    implicitHeight: column.implicitHeight + 24
    radius: 10
    color: DS.surface
    border.width: 1
    border.color: DS.border

    Component.onCompleted: library.loadFrames(startKey)
    // A reused card asks again for its new half hour.
    onStartKeyChanged: {
        frames = []
        library.loadFrames(startKey)
    }

    Connections {
        target: card.library
        function onFramesLoaded(startKey, frames) {
            if (startKey === card.startKey)
                card.frames = frames
        }
    }

    ColumnLayout {
        id: column
        x: 16
        y: 12
        width: card.width - 32
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            Text {
                objectName: "blockTitle"
                Layout.fillWidth: true
                text: card.title
                font: DS.font(DS.BodyStrong)
                color: card.written ? DS.text : DS.textTertiary
                elide: Text.ElideRight
                maximumLineCount: 1
                textFormat: Text.PlainText
            }
            DSSpinner {
                objectName: "writingSpinner"
                visible: card.writing
                size: 14
            }
            DSIconButton {
                objectName: "writeButton"
                visible: !card.writing
                small: true
                symbol: card.written ? "arrow.clockwise" : "text.badge.plus"
                label: card.written ? "Write it again" : "Write this block up"
                enabled: card.library.modelAvailable
                onClicked: card.library.write(card.startKey)
            }
            DSButton {
                objectName: "askButton"
                visible: card.library.canAsk
                text: "Ask"
                symbol: "bubble.left"
                variant: DSButtonStyle.Quiet
                size: DSButtonStyle.Small
                C.ToolTip.text: "Ask Tavrik about this half hour"
                C.ToolTip.visible: hovered
                C.ToolTip.delay: 600
                onClicked: card.library.ask(card.startKey)
            }
        }

        DSSelectableText {
            objectName: "blockSummary"
            visible: card.written && card.summary.length > 0
            Layout.fillWidth: true
            Layout.maximumWidth: 680
            text: card.summary
            font: DS.font(DS.Body)
            color: DS.textSecondary
        }

        Flow {
            Layout.fillWidth: true
            spacing: 6

            Text {
                objectName: "blockMoments"
                height: 22
                verticalAlignment: Text.AlignVCenter
                text: card.momentsText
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
            DSChip {
                objectName: "projectChip"
                visible: card.written && card.project.length > 0
                text: card.project
                symbol: "folder"
            }
            Repeater {
                model: card.written ? card.organizations : []
                DSChip {
                    objectName: "organizationChip"
                    required property string modelData
                    text: modelData
                    symbol: "building.2"
                }
            }
            Repeater {
                model: card.written ? card.apps : []
                DSChip {
                    objectName: "appChip"
                    required property string modelData
                    text: modelData
                }
            }
        }

        Row {
            Layout.topMargin: 4
            spacing: 8

            Repeater {
                model: card.frames
                T.AbstractButton {
                    id: thumb
                    objectName: "thumbnail"
                    required property var modelData
                    // A frame that cannot be decoded shows nothing.
                    visible: picture.status !== Image.Error
                    width: visible ? 132 : 0
                    height: 80
                    hoverEnabled: true
                    enabled: card.library.canOpenRewind
                    T.ToolTip.text: modelData.help
                    T.ToolTip.visible: hovered
                    T.ToolTip.delay: 600
                    onClicked: card.library.openInRewind(modelData.capturedAt)

                    background: Rectangle {
                        radius: 6
                        color: DS.sunken
                        clip: true
                        Image {
                            id: picture
                            anchors.fill: parent
                            source: thumb.modelData.source
                            fillMode: Image.PreserveAspectCrop
                            asynchronous: true
                            cache: false
                            smooth: true
                        }
                    }
                    contentItem: Item {}
                    DSCornerMask {
                        anchors.fill: parent
                        radius: 6
                        color: DS.surface
                    }
                    Rectangle {
                        anchors.fill: parent
                        radius: 6
                        color: "transparent"
                        border.width: 1
                        border.color: DS.border
                    }
                }
            }
            T.AbstractButton {
                objectName: "allTile"
                width: 90
                height: 80
                hoverEnabled: true
                enabled: card.library.canOpenRewind
                T.ToolTip.text: "Open this half hour in Rewind"
                T.ToolTip.visible: hovered
                T.ToolTip.delay: 600
                onClicked: card.library.openInRewindKey(card.startKey)

                background: Rectangle {
                    radius: 6
                    color: DS.sunken
                }
                contentItem: Item {
                    Column {
                        anchors.centerIn: parent
                        spacing: 4
                        DSIcon {
                            anchors.horizontalCenter: parent.horizontalCenter
                            symbol: "photo.on.rectangle"
                            size: 16
                            color: DS.textSecondary
                        }
                        Text {
                            objectName: "allText"
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: card.allText
                            font.family: DS.font(DS.Caption).family
                            font.pixelSize: 11
                            font.weight: Font.Medium
                            Component.onCompleted: font.features = {
                                "tnum": 1
                            }
                            color: DS.textSecondary
                            textFormat: Text.PlainText
                        }
                    }
                }
            }
        }
    }
}
