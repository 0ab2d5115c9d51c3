// The first-run window's content. Placeholder frame until the view is built:
// the current step and a Continue button.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrik.Design
import Tavrik.Onboarding

Rectangle {
    id: root

    required property OnboardingViewModel model

    color: DS.background
    implicitWidth: 620
    implicitHeight: 780

    Component.onCompleted: root.model.appeared()
    Component.onDestruction: root.model.disappeared()

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 48
        Text {
            text: root.model.counterText
            color: DS.textTertiary
        }
        Item {
            Layout.fillHeight: true
        }
        DSButton {
            text: root.model.continueTitle
            onClicked: root.model.advance()
        }
    }
}
