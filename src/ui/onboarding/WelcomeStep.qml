import QtQuick
import QtQuick.Layouts
import Tavrik.Design
import Tavrik.Onboarding

// The full-window welcome before the numbered steps.
Item {
    id: step
    required property OnboardingViewModel onboarding

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Item {
            Layout.fillHeight: true
        }
        Image {
            objectName: "lockup"
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredHeight: 48
            Layout.preferredWidth: 176
            source: DS.dark ? "LockupDark.svg" : "Lockup.svg"
            sourceSize: Qt.size(176 * 2, 48 * 2)
            fillMode: Image.PreserveAspectFit
            smooth: true
            Accessible.role: Accessible.Graphic
            Accessible.name: "Tavrik"
        }
        Text {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 20
            text: "Your computer, with a memory."
            font: DS.font(DS.Display)
            color: DS.text
            textFormat: Text.PlainText
            Accessible.role: Accessible.Heading
        }
        DSButton {
            objectName: "getStartedButton"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 32
            text: "Get started"
            symbol: "arrow.right"
            symbolTrails: true
            variant: DSButtonStyle.Primary
            size: DSButtonStyle.Large
            onClicked: step.onboarding.start()
        }
        Item {
            Layout.fillHeight: true
        }
        ColumnLayout {
            Layout.alignment: Qt.AlignHCenter
            Layout.bottomMargin: 32
            spacing: 4
            Repeater {
                model: step.onboarding.welcomeNotes
                delegate: Text {
                    required property string modelData
                    Layout.alignment: Qt.AlignHCenter
                    text: modelData
                    font.pixelSize: 12
                    color: DS.textTertiary
                    textFormat: Text.PlainText
                }
            }
        }
    }
}
