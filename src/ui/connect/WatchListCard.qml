import QtQuick
import QtQuick.Layouts
import Tavrik.Design
import Tavrik.Connect

// The "Watch for" card of the Memory settings: the watched words and
// phrases, the field that adds one, and a warning while notifications are
// off.
Item {
    id: root

    required property WatchListCardModel model

    implicitWidth: 520
    implicitHeight: card.implicitHeight

    DSGroup {
        id: card

        anchors.left: parent.left
        anchors.right: parent.right
        label: "Watch for"

        ConnectNote {
            text: "Tavrik tells you the moment one of these words or phrases appears on screen (a customer, a ticket number, an error code): one notification per term every 10 minutes, click it to open the moment in Ask. The text around it is never shown."
        }
        Repeater {
            model: root.model.terms

            ColumnLayout {
                id: termRow

                required property string modelData
                Layout.fillWidth: true
                spacing: DS.spaceL

                DSDivider {}
                RowLayout {
                    objectName: "termRow"
                    Layout.fillWidth: true
                    spacing: DS.spaceM

                    Item {
                        implicitWidth: 20
                        implicitHeight: eye.implicitHeight

                        DSIcon {
                            id: eye

                            anchors.centerIn: parent
                            symbol: "eye"
                            size: 13
                            color: DS.textSecondary
                        }
                    }
                    Text {
                        objectName: "termText"
                        Layout.fillWidth: true
                        text: termRow.modelData
                        font: DS.font(DS.BodyMedium)
                        color: DS.text
                        elide: Text.ElideRight
                        textFormat: Text.PlainText
                    }
                    DSButton {
                        objectName: "removeTermButton"
                        text: "Remove"
                        variant: DSButtonStyle.Quiet
                        size: DSButtonStyle.Small
                        onClicked: root.model.remove(termRow.modelData)
                    }
                }
            }
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: DS.spaceM

            TavrikField {
                objectName: "termField"
                Layout.fillWidth: true
                Layout.maximumWidth: 280
                placeholderText: "Word or phrase"
                Accessible.name: placeholderText
                text: root.model.draft
                onTextEdited: root.model.draft = text
                onAccepted: root.model.add()
            }
            DSButton {
                objectName: "addTermButton"
                text: "Add"
                variant: DSButtonStyle.Secondary
                size: DSButtonStyle.Small
                enabled: root.model.canAdd
                onClicked: root.model.add()
            }
            Item {
                Layout.fillWidth: true
            }
        }
        DSNotice {
            objectName: "notificationsNotice"
            visible: root.model.notificationsOff
            tone: DSNotice.Danger
            title: "Notifications are off."
            message: "Watched terms are checked but not announced. Turn them on in General \u2192 Notifications."
        }
    }
}
