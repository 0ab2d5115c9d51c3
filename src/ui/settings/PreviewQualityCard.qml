import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Tavrik.Design
import Tavrik.Settings

// The "Preview quality" card: standard or high pictures, each with what a
// day of watching costs, and the sentence the estimates rest on.
Item {
    id: root

    required property PreviewQualityCardModel model

    implicitWidth: 560
    implicitHeight: card.implicitHeight
    // Every time the card comes on screen.
    Component.onCompleted: if (visible) model.load()
    onVisibleChanged: if (visible) model.load()

    SettingsCard {
        id: card

        anchors.left: parent.left
        anchors.right: parent.right
        title: "Preview quality"

        Repeater {
            model: [
                {
                    "value": "standard",
                    "title": "Standard",
                    "detail": "Up to 2560 px wide. Text is readable in previews."
                },
                {
                    "value": "high",
                    "title": "High",
                    "detail": "Your display's native resolution. Sharpest previews, larger files."
                }
            ]

            ColumnLayout {
                required property var modelData
                required property int index
                Layout.fillWidth: true
                spacing: DS.spaceL

                DSDivider {
                    visible: index > 0
                }
                T.AbstractButton {
                    id: option
                    readonly property bool chosen: root.model.quality === modelData.value

                    objectName: "qualityOption"
                    Layout.fillWidth: true
                    implicitHeight: line.implicitHeight
                    padding: 0
                    text: modelData.title
                    Accessible.role: Accessible.RadioButton
                    Accessible.checked: chosen
                    onClicked: root.model.select(modelData.value)

                    contentItem: Item {}
                    background: RowLayout {
                        id: line
                        spacing: DS.spaceL

                        // A radio mark: a ring, filled at the centre when chosen.
                        Rectangle {
                            objectName: "qualityMark"
                            Layout.alignment: Qt.AlignTop
                            Layout.topMargin: 1
                            implicitWidth: 14
                            implicitHeight: 14
                            radius: DS.radiusField
                            color: "transparent"
                            border.width: 1.5
                            border.color: option.chosen ? DS.accent : DS.textTertiary

                            Rectangle {
                                anchors.centerIn: parent
                                visible: option.chosen
                                width: 6
                                height: 6
                                radius: 3
                                color: DS.accent
                            }
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 1

                            Text {
                                text: modelData.title
                                font: DS.font(DS.BodyMedium)
                                color: DS.text
                                textFormat: Text.PlainText
                            }
                            Text {
                                Layout.fillWidth: true
                                text: modelData.detail
                                font: DS.font(DS.Small)
                                lineHeight: font.pixelSize + 1 + 3
                                lineHeightMode: Text.FixedHeight
                                color: DS.textSecondary
                                wrapMode: Text.Wrap
                                textFormat: Text.PlainText
                            }
                        }
                        Text {
                            objectName: "qualityEstimate"
                            Layout.alignment: Qt.AlignTop
                            text: modelData.value === "high" ? root.model.highEstimate : root.model.standardEstimate
                            font: DS.font(DS.Small)
                            color: DS.textSecondary
                            textFormat: Text.PlainText
                            Component.onCompleted: font.features = {
                                "tnum": 1
                            }
                        }
                    }
                }
            }
        }
        SettingsNote {
            objectName: "rateNote"
            text: root.model.rateText
        }
    }
}
