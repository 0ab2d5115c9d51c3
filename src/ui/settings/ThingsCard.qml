import QtQuick
import QtQuick.Layouts
import Tavrik.Design
import Tavrik.Settings

// The "Seen on screen" card: one kind of thing at a time (links, files,
// people, e-mail addresses) of today or the last seven days, each with a
// button that acts on it and one that copies it.
Item {
    id: root

    required property ThingsCardModel model

    implicitWidth: 560
    implicitHeight: card.implicitHeight
    Component.onCompleted: if (visible) model.load()
    onVisibleChanged: if (visible) model.load()

    SettingsCard {
        id: card

        anchors.left: parent.left
        anchors.right: parent.right
        title: "Seen on screen"

        RowLayout {
            Layout.fillWidth: true

            SegmentPicker {
                objectName: "kindPicker"
                items: root.model.kinds
                selection: root.model.kind
                onSelect: value => root.model.kind = value
            }
            Item {
                Layout.fillWidth: true
            }
            PeriodPicker {
                report: root.model
            }
        }
        DSDivider {
            visible: thingsNote.visible
        }
        SettingsNote {
            id: thingsNote
            objectName: "thingsNote"
            visible: text.length > 0
            text: root.model.hasThings ? root.model.emptyText : "Reading…"
        }
        Repeater {
            model: root.model.rows

            ColumnLayout {
                required property var modelData
                required property int index
                Layout.fillWidth: true
                spacing: DS.spaceL

                DSDivider {}
                RowLayout {
                    objectName: "thingRow"
                    Layout.fillWidth: true
                    spacing: DS.spaceM

                    Item {
                        Layout.preferredWidth: 20
                        implicitHeight: 14

                        DSIcon {
                            anchors.centerIn: parent
                            symbol: modelData.symbol
                            size: 12
                            color: DS.textSecondary
                        }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 1

                        Text {
                            objectName: "thingValue"
                            Layout.fillWidth: true
                            text: modelData.value
                            font: DS.font(DS.BodyMedium)
                            color: DS.text
                            elide: Text.ElideMiddle
                            maximumLineCount: 1
                            textFormat: Text.PlainText
                        }
                        Text {
                            Layout.fillWidth: true
                            visible: modelData.detail.length > 0
                            text: modelData.detail
                            font: DS.font(DS.Small)
                            color: DS.textSecondary
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            textFormat: Text.PlainText
                        }
                    }
                    Item {
                        Layout.minimumWidth: 6
                    }
                    Text {
                        objectName: "thingCount"
                        text: modelData.countText
                        font: DS.font(DS.Caption)
                        color: DS.textTertiary
                        textFormat: Text.PlainText
                        Component.onCompleted: font.features = {
                            "tnum": 1
                        }
                    }
                    Text {
                        text: modelData.lastSeenText
                        font: DS.font(DS.Caption)
                        color: DS.textTertiary
                        textFormat: Text.PlainText
                        Component.onCompleted: font.features = {
                            "tnum": 1
                        }
                    }
                    DSButton {
                        objectName: "thingAction"
                        text: modelData.action
                        variant: DSButtonStyle.Quiet
                        size: DSButtonStyle.Small
                        onClicked: root.model.open(index)
                    }
                    DSButton {
                        objectName: "thingCopy"
                        text: "Copy"
                        variant: DSButtonStyle.Quiet
                        size: DSButtonStyle.Small
                        onClicked: root.model.copy(index)
                    }
                }
            }
        }
        DSButton {
            objectName: "showAllButton"
            visible: root.model.showAllText.length > 0
            text: root.model.showAllText
            variant: DSButtonStyle.Quiet
            size: DSButtonStyle.Small
            onClicked: root.model.showAll()
        }
    }
}
