import QtQuick
import QtQuick.Layouts
import Tavrik.Design
import Tavrik.Settings

// The General page: recording, shortcuts, permissions, about and welcome.
// Every switch shows what the application reports after a change, not what
// was clicked, so a refused change springs back.
Item {
    id: root

    required property GeneralSettingsModel model

    implicitWidth: 560
    implicitHeight: cards.implicitHeight

    ColumnLayout {
        id: cards

        anchors.left: parent.left
        anchors.right: parent.right
        spacing: DS.spaceXXL

        SettingsCard {
            title: "Recording"

            DSSettingRow {
                title: "Let Tavrik watch the screen"
                detail: root.model.recordingDetail

                Row {
                    spacing: DS.spaceM
                    DSButton {
                        objectName: "resumeButton"
                        anchors.verticalCenter: parent.verticalCenter
                        visible: root.model.canResume
                        text: "Resume now"
                        variant: DSButtonStyle.Secondary
                        size: DSButtonStyle.Small
                        onClicked: root.model.resume()
                    }
                    TavrikSwitch {
                        objectName: "recordingSwitch"
                        Accessible.name: "Recording"
                        enabled: root.model.screenRecordingGranted
                        checked: root.model.recordingEnabled
                        onToggled: {
                            root.model.setRecordingEnabled(checked);
                            checked = Qt.binding(() => root.model.recordingEnabled);
                        }
                    }
                }
            }
            DSDivider {}
            DSSettingRow {
                title: "Capture all displays"
                detail: "Extra displays are recorded as pictures with text read every few seconds (the front window is always read from the main display). Uses more energy and disk."

                TavrikSwitch {
                    objectName: "allDisplaysSwitch"
                    Accessible.name: "Capture all displays"
                    checked: root.model.captureAllDisplays
                    onToggled: {
                        root.model.setCaptureAllDisplays(checked);
                        checked = Qt.binding(() => root.model.captureAllDisplays);
                    }
                }
            }
            DSDivider {}
            DSSettingRow {
                title: "Notifications"
                detail: root.model.notificationsDetail

                TavrikSwitch {
                    objectName: "notificationsSwitch"
                    Accessible.name: "Notifications"
                    enabled: root.model.notificationsAvailable
                    checked: root.model.notifications
                    onToggled: {
                        root.model.setNotifications(checked);
                        checked = Qt.binding(() => root.model.notifications);
                    }
                }
            }
            DSDivider {}
            DSSettingRow {
                title: "Start at login"
                detail: root.model.loginItemDetail

                TavrikSwitch {
                    objectName: "loginItemSwitch"
                    Accessible.name: "Start at login"
                    checked: root.model.loginItemEnabled
                    onToggled: {
                        root.model.setLoginItemEnabled(checked);
                        checked = Qt.binding(() => root.model.loginItemEnabled);
                    }
                }
            }
            DSNotice {
                objectName: "loginItemNotice"
                visible: root.model.loginItemMessage.length > 0
                tone: DSNotice.Danger
                title: root.model.loginItemMessage
            }
        }

        SettingsCard {
            title: "Shortcuts"

            Repeater {
                model: root.model.desktop.showsRecorders ? [{
                        "name": "search",
                        "title": "Ask",
                        "detail": "Opens the Ask panel from anywhere."
                    }, {
                        "name": "rewind",
                        "title": "Rewind",
                        "detail": ""
                    }, {
                        "name": "remember",
                        "title": "Remember",
                        "detail": "Stores what is on screen right now as a pinned moment (kept past retention) and asks for a one-line note; find them with is:noted."
                    }] : []

                ColumnLayout {
                    id: shortcutRow

                    required property var modelData
                    readonly property string problem: root.model.shortcutProblems[modelData.name] || ""
                    readonly property string granted: root.model.desktop.grantedTriggers[modelData.name] || ""

                    Layout.fillWidth: true
                    spacing: DS.spaceL

                    DSSettingRow {
                        title: shortcutRow.modelData.title
                        detail: shortcutRow.modelData.detail

                        Row {
                            spacing: DS.spaceM

                            Text {
                                objectName: "shortcutProblem"
                                anchors.verticalCenter: parent.verticalCenter
                                visible: shortcutRow.problem.length > 0
                                text: shortcutRow.problem
                                font: DS.font(DS.Small)
                                color: DS.danger
                                textFormat: Text.PlainText
                            }
                            Text {
                                objectName: "grantedTrigger"
                                anchors.verticalCenter: parent.verticalCenter
                                visible: shortcutRow.granted.length > 0
                                text: "Desktop: " + shortcutRow.granted
                                font: DS.font(DS.Small)
                                color: DS.textSecondary
                                textFormat: Text.PlainText
                            }
                            ShortcutRecorder {
                                objectName: "recorder-" + shortcutRow.modelData.name
                                anchors.verticalCenter: parent.verticalCenter
                                model: root.model
                                name: shortcutRow.modelData.name
                            }
                            DSButton {
                                objectName: "reset-" + shortcutRow.modelData.name
                                anchors.verticalCenter: parent.verticalCenter
                                text: "Reset"
                                variant: DSButtonStyle.Quiet
                                size: DSButtonStyle.Small
                                onClicked: root.model.resetShortcut(shortcutRow.modelData.name)
                            }
                        }
                    }
                    DSDivider {}
                }
            }
            // Where the desktop lets no app set shortcuts: the commands to
            // bind in its own keyboard settings.
            Repeater {
                model: root.model.desktop.commands

                ColumnLayout {
                    id: commandRow

                    required property var modelData

                    Layout.fillWidth: true
                    spacing: DS.spaceL

                    DSSettingRow {
                        objectName: "commandRow"
                        title: commandRow.modelData.title

                        Row {
                            spacing: DS.spaceM

                            Text {
                                objectName: "command-" + commandRow.modelData.name
                                anchors.verticalCenter: parent.verticalCenter
                                text: commandRow.modelData.command
                                font: DS.font(DS.Mono)
                                color: DS.text
                                textFormat: Text.PlainText
                            }
                            DSButton {
                                objectName: "copy-" + commandRow.modelData.name
                                anchors.verticalCenter: parent.verticalCenter
                                visible: root.model.desktop.canCopy
                                text: root.model.desktop.copiedName === commandRow.modelData.name ? "Copied" : "Copy"
                                variant: DSButtonStyle.Secondary
                                size: DSButtonStyle.Small
                                onClicked: root.model.desktop.copyCommand(commandRow.modelData.name)
                            }
                        }
                    }
                    DSDivider {}
                }
            }
            SettingsNote {
                objectName: "shortcutNote"
                text: root.model.desktop.shortcutNote
            }
        }

        SettingsCard {
            title: "Permissions"

            Repeater {
                model: root.model.permissionRows

                ColumnLayout {
                    id: permissionRow

                    required property var modelData
                    required property int index

                    Layout.fillWidth: true
                    spacing: DS.spaceL

                    DSDivider {
                        visible: permissionRow.index > 0
                    }
                    DSSettingRow {
                        objectName: "permissionRow"
                        title: permissionRow.modelData.title
                        detail: permissionRow.modelData.detail

                        Row {
                            spacing: DS.spaceM

                            DSBadge {
                                objectName: permissionRow.modelData.name + "Badge"
                                anchors.verticalCenter: parent.verticalCenter
                                text: permissionRow.modelData.badge
                                tone: permissionRow.modelData.ok ? DSBadge.Success : DSBadge.Warning
                            }
                            DSButton {
                                objectName: permissionRow.modelData.name + "Button"
                                anchors.verticalCenter: parent.verticalCenter
                                visible: permissionRow.modelData.action.length > 0
                                text: permissionRow.modelData.action
                                variant: DSButtonStyle.Secondary
                                size: DSButtonStyle.Small
                                onClicked: root.model.permissionAction(permissionRow.modelData.name)
                            }
                        }
                    }
                    // A Wayland desktop shares the screen only after its own dialog.
                    RowLayout {
                        Layout.fillWidth: true
                        visible: permissionRow.modelData.name === "screenRecording" && (screenProblem.visible || chooseScreensButton.visible)
                        spacing: DS.spaceL

                        Text {
                            id: screenProblem

                            objectName: "screenProblem"
                            Layout.fillWidth: true
                            visible: root.model.desktop.screenProblem.length > 0
                            text: root.model.desktop.screenProblem
                            font: DS.font(DS.Small)
                            color: DS.danger
                            wrapMode: Text.Wrap
                            textFormat: Text.PlainText
                        }
                        Item {
                            Layout.fillWidth: true
                            visible: !screenProblem.visible
                        }
                        DSButton {
                            id: chooseScreensButton

                            objectName: "chooseScreensAgainButton"
                            visible: root.model.desktop.canChooseScreensAgain
                            text: "Choose screens again"
                            variant: DSButtonStyle.Secondary
                            size: DSButtonStyle.Small
                            onClicked: root.model.desktop.chooseScreensAgain()
                        }
                    }
                }
            }
        }

        SettingsCard {
            title: "About"

            RowLayout {
                Layout.fillWidth: true
                spacing: DS.spaceL

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 1

                    Text {
                        objectName: "versionText"
                        Layout.fillWidth: true
                        text: root.model.versionText
                        font: DS.font(DS.BodyMedium)
                        color: DS.text
                        textFormat: Text.PlainText
                        Component.onCompleted: font.features = {
                            "tnum": 1
                        }
                    }
                    SettingsNote {
                        text: "Updates come through your package manager, which checks their signatures. Tavrik itself fetches nothing and sends nothing about you."
                    }
                }
                DSButton {
                    objectName: "licensesButton"
                    visible: root.model.canOpenLicenses
                    text: "Licenses"
                    variant: DSButtonStyle.Quiet
                    size: DSButtonStyle.Small
                    onClicked: root.model.openLicenses()
                }
                DSButton {
                    objectName: "checkForUpdatesButton"
                    visible: root.model.canCheckForUpdates
                    text: "Check for updates"
                    variant: DSButtonStyle.Secondary
                    size: DSButtonStyle.Small
                    onClicked: root.model.checkForUpdates()
                }
            }
            SettingsNote {
                objectName: "updateMessage"
                visible: text.length > 0
                text: root.model.updateMessage
            }
            DSDivider {
                visible: root.model.canCheckAutomatically
            }
            DSSettingRow {
                visible: root.model.canCheckAutomatically
                title: "Check for updates automatically"
                detail: "Once a day."

                TavrikSwitch {
                    objectName: "automaticCheckSwitch"
                    Accessible.name: "Check for updates automatically"
                    checked: root.model.checksAutomatically
                    onToggled: {
                        root.model.setChecksAutomatically(checked);
                        checked = Qt.binding(() => root.model.checksAutomatically);
                    }
                }
            }
        }

        SettingsCard {
            objectName: "welcomeCard"
            visible: root.model.canShowWelcome
            title: "Welcome"

            DSSettingRow {
                title: "Setup"
                detail: "Walk through permissions, privacy, models and meetings again."

                DSButton {
                    objectName: "showWelcomeButton"
                    text: "Show welcome again"
                    variant: DSButtonStyle.Secondary
                    size: DSButtonStyle.Small
                    onClicked: root.model.showWelcome()
                }
            }
        }
    }
}
