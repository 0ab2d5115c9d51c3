import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrik.Design
import Tavrik.Phone

// The "Tavrik for iPhone" card of the Connect pages: the pairing row, one
// row per paired phone with Remove, the sync switch while a phone is paired,
// and the model's problem at the foot. The pairing sheet comes up over the
// window that holds the card.
Item {
    id: root

    required property PhoneCardModel model

    // The page gives the card its width; this is only its width on its own.
    implicitWidth: 520
    implicitHeight: card.implicitHeight

    DSGroup {
        id: card

        anchors.left: parent.left
        anchors.right: parent.right
        label: "Tavrik for iPhone"

        DSSettingRow {
            objectName: "pairingRow"
            title: "Your meetings and open loops on your iPhone"
            detail: "Pair your iPhone once. When it is on the same network as this computer it brings over your meeting summaries, transcripts, audio and open loops, and promises you tick there are ticked here. Everything between the two is encrypted with a key only they hold; nothing goes through a server."

            DSButton {
                objectName: "pairButton"
                text: root.model.pairLabel
                variant: root.model.pairIsPrimary ? DSButtonStyle.Primary : DSButtonStyle.Secondary
                onClicked: root.model.pair()
            }
        }

        Repeater {
            model: root.model.phones

            ColumnLayout {
                id: entry
                required property string phoneID
                required property string name
                required property string connection

                objectName: "phoneRow"
                Layout.fillWidth: true
                spacing: DS.spaceL

                DSDivider {}
                DSSettingRow {
                    objectName: "phoneSetting"
                    title: entry.name
                    detail: entry.connection

                    DSButton {
                        objectName: "removeButton"
                        text: "Remove"
                        variant: DSButtonStyle.Quiet
                        onClicked: root.model.remove(entry.phoneID)
                    }
                }
            }
        }

        DSDivider {
            visible: root.model.hasPhones
        }
        DSSettingRow {
            objectName: "syncRow"
            visible: root.model.hasPhones
            title: "Sync with your iPhone"
            detail: root.model.syncDetail

            // The row's title is the switch's label, for screen readers only.
            Switch {
                objectName: "syncSwitch"
                checked: root.model.syncOn
                Accessible.name: "Sync with your iPhone"
                onToggled: root.model.setSyncEnabled(checked)
            }
        }

        DSNotice {
            objectName: "problemNotice"
            visible: root.model.problem.length > 0
            tone: DSNotice.Warning
            title: root.model.problem
        }
    }

    PairingSheet {
        model: root.model.sheet
        shown: root.model.sheetUp
        onDismissed: root.model.closeSheet()
    }
}
