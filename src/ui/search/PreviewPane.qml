import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Tavrik.Design
import Tavrik.Search

// The selected result in more detail: its frame or file picture, where and
// when it was seen, and what the panel's keys will do to it.
Flickable {
    id: pane
    required property SearchPreview preview
    readonly property var hit: preview.hit

    implicitWidth: 290
    clip: true
    contentWidth: width
    contentHeight: content.implicitHeight + 24
    boundsBehavior: Flickable.StopAtBounds

    Column {
        id: content
        x: 16
        y: 12
        width: pane.width - 32
        spacing: DS.spaceM

        Item {
            id: picture
            width: parent.width
            height: 160
            readonly property bool isFile: pane.hit.file.toString().length > 0

            FramePreview {
                objectName: "framePreview"
                anchors.fill: parent
                visible: !picture.isFile
                frame: picture.isFile ? "" : pane.hit.frame
            }
            Loader {
                anchors.fill: parent
                active: picture.isFile
                sourceComponent: FileThumbnail {
                    url: pane.hit.file
                }
            }
            MouseArea {
                id: pictureArea
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: pane.preview.reveal()
                T.ToolTip.text: pane.hit.pictureTooltip
                T.ToolTip.visible: containsMouse
                T.ToolTip.delay: 600
            }
        }

        Column {
            objectName: "details"
            visible: pane.hit.present
            width: parent.width
            spacing: DS.spaceM

            RowLayout {
                width: parent.width
                spacing: DS.spaceM

                Image {
                    Layout.topMargin: DS.spaceXS
                    Layout.preferredWidth: 20
                    Layout.preferredHeight: 20
                    source: pane.hit.present ? PreviewImages.appIcon(pane.hit.bundleID) : ""
                    sourceSize: Qt.size(40, 40)
                    smooth: true
                }
                Text {
                    Layout.topMargin: DS.spaceXS
                    Layout.fillWidth: true
                    text: pane.hit.appName ?? ""
                    font: DS.font(DS.BodyStrong)
                    color: DS.text
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    textFormat: Text.PlainText
                }
                DSBadge {
                    Layout.topMargin: DS.spaceXS
                    text: pane.hit.badge ?? ""
                    tone: DSBadge.Neutral
                }
            }
            Text {
                visible: text.length > 0
                width: parent.width
                text: pane.hit.windowTitle ?? ""
                font: DS.font(DS.Body)
                color: DS.text
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                textFormat: Text.PlainText
            }
            Text {
                objectName: "address"
                visible: text.length > 0
                width: parent.width
                text: pane.hit.address ?? ""
                font: DS.font(DS.Small)
                color: DS.accentText
                // Lines break where an address has its own breaks (after a
                // slash, a hyphen, a question mark), inside a part only when
                // it is longer than a line; a middle elision works on one line only.
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                textFormat: Text.PlainText
            }
            Text {
                width: parent.width
                text: pane.hit.time ?? ""
                font: DS.font(DS.Caption)
                color: DS.textTertiary
                textFormat: Text.PlainText
            }
            Item {
                width: parent.width
                height: 9
                DSDivider {
                    y: 4
                    width: parent.width
                }
            }
            Column {
                objectName: "hints"
                width: parent.width
                spacing: DS.spaceS

                Repeater {
                    model: pane.hit.hints ?? []

                    Row {
                        required property var modelData
                        spacing: DS.spaceM

                        Item {
                            width: Math.max(44, keys.implicitWidth)
                            height: keys.implicitHeight
                            DSKeys {
                                id: keys
                                keys: modelData.keys
                            }
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: modelData.label
                            font: DS.font(DS.Small)
                            color: DS.textSecondary
                            textFormat: Text.PlainText
                        }
                    }
                }
            }
        }
    }
}
