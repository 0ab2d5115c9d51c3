import QtQuick
import QtQuick.Layouts
import Tavrik.Design
import Tavrik.Onboarding

// The last step: the three shortcuts with their keys, and the switches that
// start remembering and open Tavrik at login.
ColumnLayout {
    id: step
    required property OnboardingViewModel onboarding
    readonly property ReadyStepModel model: onboarding.makeStepModel(OnboardingFlow.Ready, step)

    spacing: 24

    component ShortcutRow: RowLayout {
        id: row
        property string symbol
        property string title
        property var keys: []

        Layout.fillWidth: true
        spacing: 12

        Item {
            implicitWidth: 16
            implicitHeight: 16
            DSIcon {
                anchors.centerIn: parent
                symbol: row.symbol
                size: 14
                color: DS.textSecondary
            }
        }
        DSText {
            role: DS.BodyMedium
            text: row.title
            textFormat: Text.PlainText
        }
        Item {
            Layout.fillWidth: true
        }
        DSText {
            objectName: row.objectName + "NotSet"
            visible: row.keys.length === 0
            role: DS.Small
            text: "Not set"
            color: DS.textTertiary
        }
        DSKeys {
            objectName: row.objectName + "Keys"
            visible: row.keys.length > 0
            keys: row.keys
        }
    }

    OnboardingHeader {
        title: "Tavrik is ready"
        subtitle: step.model.subtitle
    }

    OnboardingGroup {
        label: "Shortcuts"

        ShortcutRow {
            objectName: "search"
            symbol: "magnifyingglass"
            title: "Ask anything you saw"
            keys: step.model.shortcutKeys.search || []
        }
        DSDivider {
            Layout.fillWidth: true
        }
        ShortcutRow {
            objectName: "rewind"
            symbol: "clock.arrow.circlepath"
            title: "Rewind your day"
            keys: step.model.shortcutKeys.rewind || []
        }
        DSDivider {
            Layout.fillWidth: true
        }
        ShortcutRow {
            objectName: "remember"
            symbol: "note.text.badge.plus"
            title: "Remember this screen"
            keys: step.model.shortcutKeys.remember || []
        }
    }

    OnboardingGroup {
        label: "Start"

        DSSettingRow {
            title: "Start remembering now"
            detail: step.model.recordingDetail

            TavrikSwitch {
                objectName: "recordingSwitch"
                Accessible.name: "Start remembering now"
                checked: step.model.recordingEnabled
                onToggled: {
                    step.model.setRecordingEnabled(checked);
                    checked = Qt.binding(() => step.model.recordingEnabled);
                }
            }
        }
        DSDivider {
            Layout.fillWidth: true
        }
        DSSettingRow {
            title: "Open at login"
            detail: step.model.loginDetail

            TavrikSwitch {
                objectName: "loginSwitch"
                Accessible.name: "Open at login"
                checked: step.model.openAtLogin
                onToggled: {
                    step.model.setOpenAtLogin(checked);
                    checked = Qt.binding(() => step.model.openAtLogin);
                }
            }
        }
    }
}
