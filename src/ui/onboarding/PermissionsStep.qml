import QtQuick
import QtQuick.Layouts
import Tavrik.Design
import Tavrik.Onboarding

// Step 1: the four permissions, live, with the first missing one in focus.
ColumnLayout {
    id: step
    required property OnboardingViewModel onboarding
    readonly property PermissionsStepModel permissions: onboarding.makeStepModel(OnboardingFlow.Permissions, step)

    spacing: 24
    Component.onCompleted: {
        if (step.permissions)
            step.permissions.appeared()
    }

    OnboardingHeader {
        title: "Unlock the full experience"
        subtitle: "Four things Tavrik can use, each for one job. Everything they open stays on this computer."
    }
    OnboardingGroup {
        Repeater {
            model: step.permissions
            delegate: ColumnLayout {
                id: entry
                required property int index
                required property string symbol
                required property string title
                required property string detail
                required property bool focused
                required property bool done
                required property int control
                required property string note

                Layout.fillWidth: true
                spacing: 12

                DSDivider {
                    visible: entry.index > 0
                }
                OnboardingRow {
                    objectName: "permissionRow" + entry.index
                    symbol: entry.symbol
                    title: entry.title
                    detail: entry.detail
                    focused: entry.focused
                    done: entry.done
                    onTapped: step.permissions.focusRow(entry.index)

                    DSButton {
                        objectName: "requestButton"
                        visible: entry.control !== PermissionsStepModel.Granted
                        text: entry.control === PermissionsStepModel.Allow ? "Allow" : entry.control === PermissionsStepModel.Check ? "Check" : "Grant"
                        variant: DSButtonStyle.Secondary
                        size: DSButtonStyle.Small
                        onClicked: step.permissions.request(entry.index)
                    }
                    GrantedLabel {
                        visible: entry.control === PermissionsStepModel.Granted
                    }
                }
                Text {
                    objectName: "permissionNote" + entry.index
                    visible: text.length > 0
                    Layout.fillWidth: true
                    text: entry.note
                    font.pixelSize: 12
                    color: DS.warning
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                }
            }
        }
    }
    Text {
        objectName: "screenNote"
        Layout.fillWidth: true
        text: step.permissions ? step.permissions.screenNote : ""
        font.pixelSize: 12
        color: DS.textSecondary
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
    }
    DSButton {
        objectName: "chooseScreensAgainButton"
        visible: step.permissions ? step.permissions.canChooseScreensAgain : false
        text: "Choose screens again"
        variant: DSButtonStyle.Secondary
        size: DSButtonStyle.Small
        onClicked: step.permissions.chooseScreensAgain()
    }
}
