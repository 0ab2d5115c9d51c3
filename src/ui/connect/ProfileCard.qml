import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrik.Design
import Tavrik.Connect

// The "What Tavrik knows about you" card of the Memory settings: the learning
// switch, the kept facts with their sources, and the field that adds one.
Item {
    id: root

    required property ProfileCardModel model

    implicitWidth: 520
    implicitHeight: card.implicitHeight
    Component.onCompleted: if (visible) model.load()
    onVisibleChanged: if (visible) model.load()

    DSGroup {
        id: card

        anchors.left: parent.left
        anchors.right: parent.right
        label: "What Tavrik knows about you"

        DSSettingRow {
            title: "Learn about me"
            detail: "Stable facts Tavrik picked up from digests (projects, tools, people). Used to answer better; never leaves this computer."

            Switch {
                objectName: "learnSwitch"
                checked: root.model.learns
                Accessible.name: "Learn"
                onToggled: root.model.learns = checked
            }
        }
        Repeater {
            model: root.model.notes

            ColumnLayout {
                id: noteRow

                required property var modelData
                Layout.fillWidth: true
                spacing: DS.spaceL

                DSDivider {}
                RowLayout {
                    objectName: "factRow"
                    Layout.fillWidth: true
                    spacing: DS.spaceM

                    Text {
                        objectName: "factText"
                        Layout.fillWidth: true
                        Layout.alignment: Qt.AlignBaseline
                        text: noteRow.modelData.text
                        font: DS.font(DS.Body)
                        color: DS.text
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                    }
                    Text {
                        objectName: "factSource"
                        Layout.alignment: Qt.AlignBaseline
                        text: noteRow.modelData.source
                        font: DS.font(DS.Caption)
                        color: DS.textTertiary
                        textFormat: Text.PlainText
                    }
                    DSIconButton {
                        objectName: "forgetFactButton"
                        Layout.alignment: Qt.AlignTop
                        symbol: "xmark"
                        label: "Forget this fact"
                        small: true
                        onClicked: root.model.forget(noteRow.modelData.id)
                    }
                }
            }
        }
        ConnectNote {
            objectName: "profileNote"
            visible: text.length > 0
            text: root.model.emptyText
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: DS.spaceM

            TavrikField {
                objectName: "factField"
                Layout.fillWidth: true
                placeholderText: "Tell Tavrik something to remember\u2026"
                Accessible.name: placeholderText
                text: root.model.draft
                onTextEdited: root.model.draft = text
                onAccepted: root.model.add()
            }
            DSButton {
                objectName: "addFactButton"
                text: "Add"
                variant: DSButtonStyle.Secondary
                size: DSButtonStyle.Small
                enabled: root.model.canAdd
                onClicked: root.model.add()
            }
        }
    }
}
