import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrik.Design
import Tavrik.Connect

// The "Daily digest" card of the Memory settings: the morning switch, the
// two on-demand buttons with the writer's badge, and the newest digests, one
// of them open at a time.
Item {
    id: root

    required property DigestsCardModel model

    implicitWidth: 520
    implicitHeight: card.implicitHeight
    // Every time the card comes on screen.
    Component.onCompleted: if (visible) model.load()
    onVisibleChanged: if (visible) model.load()

    DSGroup {
        id: card

        anchors.left: parent.left
        anchors.right: parent.right
        label: "Daily digest"

        DSSettingRow {
            title: "Daily digest"
            detail: "Every morning Tavrik writes a short digest of yesterday, on this computer."

            Switch {
                objectName: "digestSwitch"
                checked: root.model.dailyDigest
                Accessible.name: "Daily digest"
                onToggled: root.model.dailyDigest = checked
            }
        }
        DSDivider {}
        RowLayout {
            Layout.fillWidth: true
            spacing: DS.spaceM

            DSButton {
                objectName: "digestYesterdayButton"
                text: root.model.generating ? "Writing\u2026" : "Digest yesterday"
                variant: DSButtonStyle.Secondary
                size: DSButtonStyle.Small
                enabled: !root.model.generating
                onClicked: root.model.write(1)
            }
            DSButton {
                objectName: "digestTodayButton"
                text: "Digest today so far"
                variant: DSButtonStyle.Quiet
                size: DSButtonStyle.Small
                enabled: !root.model.generating
                onClicked: root.model.write(0)
            }
            // The sentence takes the free width, wrapping on a narrow page.
            Text {
                id: statusText

                objectName: "digestStatus"
                visible: root.model.status.length > 0
                Layout.fillWidth: true
                text: root.model.status
                font: DS.font(DS.Small)
                color: DS.textSecondary
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
            }
            Item {
                visible: !statusText.visible
                Layout.fillWidth: true
            }
            DSBadge {
                objectName: "writerBadge"
                visible: text.length > 0
                text: root.model.badge
                tone: DSBadge.Neutral
            }
        }
        Repeater {
            model: root.model.digests

            ColumnLayout {
                id: entry

                required property var modelData
                Layout.fillWidth: true
                spacing: DS.spaceL

                DSDivider {}
                ColumnLayout {
                    objectName: "digestEntry"
                    Layout.fillWidth: true
                    spacing: DS.spaceS

                    // The whole row opens or closes the digest.
                    Item {
                        objectName: "digestRow"
                        Layout.fillWidth: true
                        implicitHeight: rowContent.implicitHeight
                        Accessible.role: Accessible.Button
                        Accessible.name: entry.modelData.headline

                        RowLayout {
                            id: rowContent

                            anchors.left: parent.left
                            anchors.right: parent.right
                            spacing: DS.spaceM

                            Text {
                                text: entry.modelData.dayTitle
                                font: DS.font(DS.Caption)
                                color: DS.textTertiary
                                textFormat: Text.PlainText
                            }
                            Text {
                                objectName: "digestHeadline"
                                Layout.fillWidth: true
                                text: entry.modelData.headline
                                font: DS.font(DS.BodyMedium)
                                color: DS.text
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                textFormat: Text.PlainText
                            }
                            DSIcon {
                                objectName: "digestChevron"
                                symbol: entry.modelData.expanded ? "chevron.up" : "chevron.down"
                                size: 10
                                color: DS.textTertiary
                            }
                        }
                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: root.model.toggleRow(entry.modelData.id)
                        }
                    }
                    DSSelectableText {
                        objectName: "digestSummary"
                        visible: entry.modelData.expanded
                        Layout.fillWidth: true
                        text: entry.modelData.summary
                        color: DS.textSecondary
                    }
                    Repeater {
                        model: entry.modelData.expanded ? entry.modelData.highlights : []

                        Text {
                            objectName: "digestHighlight"
                            required property string modelData
                            Layout.fillWidth: true
                            text: "\u2022 " + modelData
                            font: DS.font(DS.Small)
                            color: DS.textSecondary
                            wrapMode: Text.Wrap
                            textFormat: Text.PlainText
                        }
                    }
                }
            }
        }
        ConnectNote {
            objectName: "noDigestsNote"
            visible: root.model.digests.length === 0
            text: "No digests yet."
        }
    }
}
