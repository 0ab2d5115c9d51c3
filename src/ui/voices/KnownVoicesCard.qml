// The known voices card: what naming a speaker does, then one row per voice
// profile with how many namings taught it and Forget. The model holds the
// list and the texts; the view reloads it when it appears.
import QtQuick
import QtQuick.Layouts
import Tavrik.Design
import Tavrik.Voices

DSGroup {
    id: root

    required property KnownVoicesModel model

    label: model.title
    Component.onCompleted: model.reload()

    Text {
        objectName: "explanation"
        Layout.fillWidth: true
        text: root.model.explanation
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        font: DS.font(DS.Small)
        color: DS.textSecondary
    }
    Text {
        objectName: "emptyText"
        visible: root.model.empty
        Layout.fillWidth: true
        text: root.model.emptyText
        textFormat: Text.PlainText
        font: DS.font(DS.Small)
        color: DS.textSecondary
    }
    Repeater {
        model: root.model

        RowLayout {
            id: row
            required property int index
            required property string name
            required property string detail

            objectName: "voiceRow"
            Layout.fillWidth: true
            spacing: DS.spaceM

            Item {
                implicitWidth: 22
                implicitHeight: 22
                DSIcon {
                    anchors.centerIn: parent
                    symbol: "person.wave.2"
                    size: 15
                    color: DS.textSecondary
                }
            }
            Text {
                text: row.name
                textFormat: Text.PlainText
                elide: Text.ElideRight
                // A long name gives way before the count and the button do.
                Layout.minimumWidth: 40
                Layout.preferredWidth: implicitWidth
                font: Qt.font({
                    "family": DS.font(DS.Reading).family,
                    "pixelSize": DS.font(DS.Reading).pixelSize,
                    "weight": Font.Medium
                })
                color: DS.text
            }
            Text {
                text: row.detail
                textFormat: Text.PlainText
                font: Qt.font({
                    "family": DS.font(DS.Caption).family,
                    "pixelSize": DS.font(DS.Caption).pixelSize,
                    "weight": Font.Normal
                })
                color: DS.textSecondary
            }
            Item {
                Layout.fillWidth: true
            }
            PillButton {
                objectName: "forgetButton"
                variant: PillButtonStyle.Ghost
                size: PillButtonStyle.Small
                expands: false
                text: root.model.forgetText
                onClicked: root.model.forget(row.index)
            }
        }
    }
}
