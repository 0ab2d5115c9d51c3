import QtQuick
import QtQuick.Layouts
import Tavrik.Design
import Tavrik.Connect

// The "What Tavrik learned" card of the Memory settings: the counts of what
// was written from the memories, and forgetting all of it after a question.
Item {
    id: root

    required property LearnedCardModel model
    property bool confirmForget: false

    implicitWidth: 520
    implicitHeight: card.implicitHeight
    Component.onCompleted: if (visible) model.load()
    onVisibleChanged: if (visible) model.load()

    DSGroup {
        id: card

        anchors.left: parent.left
        anchors.right: parent.right
        label: "What Tavrik learned"

        Text {
            objectName: "learnedCounts"
            visible: text.length > 0
            Layout.fillWidth: true
            text: root.model.countsText
            font: DS.font(DS.BodyMedium)
            color: DS.text
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            Component.onCompleted: font.features = {
                "tnum": 1
            }
        }
        DSDivider {
            visible: root.model.countsText.length > 0
        }
        DSSettingRow {
            title: "Forget everything learned"
            detail: "All of it was written on this computer from your memories. Forgetting it keeps the memories themselves; Tavrik just starts learning again."

            DSButton {
                objectName: "forgetLearnedButton"
                text: "Forget\u2026"
                variant: DSButtonStyle.Danger
                size: DSButtonStyle.Small
                onClicked: root.confirmForget = true
            }
        }
    }

    DSConfirmSheet {
        objectName: "confirmForgetLearned"
        shown: root.confirmForget
        title: "Forget everything Tavrik learned?"
        message: "Facts, digests, skills, workflow outputs and the question history are deleted. Your captured memories stay."
        confirmText: "Forget"
        onDismissed: root.confirmForget = false
        onConfirmed: root.model.forgetAll()
    }
}
