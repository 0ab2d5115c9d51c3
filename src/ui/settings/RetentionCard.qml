import QtQuick
import QtQuick.Layouts
import Tavrik.Design
import Tavrik.Settings

// The "Retention" card: how long text and pictures are kept.
Item {
    id: root

    required property RetentionCardModel model

    implicitWidth: 560
    implicitHeight: card.implicitHeight

    SettingsCard {
        id: card

        anchors.left: parent.left
        anchors.right: parent.right
        title: "Retention"

        DSSettingRow {
            title: "Keep memories for"
            detail: "Older text and pictures are deleted automatically, about once an hour."

            SegmentPicker {
                objectName: "retentionPicker"
                items: [{ "value": 7, "title": "7 days" }, { "value": 30, "title": "30 days" }, { "value": 90, "title": "90 days" }]
                selection: root.model.days
                onSelect: value => root.model.days = value
            }
        }
    }
}
