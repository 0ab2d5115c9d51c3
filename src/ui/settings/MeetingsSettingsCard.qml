import QtQuick
import QtQuick.Layouts
import Tavrik.Design
import Tavrik.Connect
import Tavrik.Settings

// The meetings page's two cards: "Recording meetings", its switches, and
// "Permissions and transcription", whether the microphone may be used and
// the transcription model's rows.
Item {
    id: root

    required property MeetingsSettingsModel model

    implicitWidth: 560
    implicitHeight: column.implicitHeight
    // Every time the card comes on screen.
    Component.onCompleted: if (visible) model.refreshPermissions()
    onVisibleChanged: if (visible) model.refreshPermissions()

    ColumnLayout {
        id: column

        anchors.left: parent.left
        anchors.right: parent.right
        spacing: DS.spaceXXL

        SettingsCard {
            title: "Recording meetings"

            SettingsNote {
                text: "Record meeting turns the microphone and the computer's audio into text on this computer. Nothing leaves this computer; the transcript is kept encrypted with everything else."
            }
            Repeater {
                model: [
                    {
                        "name": "keepMeetingAudio",
                        "title": "Keep meeting audio",
                        "detail": "Encrypted AAC, about 14 MB per hour, so a meeting can be replayed with its transcript. Off: only the transcript is stored."
                    },
                    {
                        "name": "keepMeetingStart",
                        "title": "Keep the start of meetings",
                        "detail": "When a call starts, Tavrik holds up to the last " + root.model.preRollMinutes + " minutes of it in memory, never on disk. Press Record and the transcript begins where the call began; otherwise it is thrown away when the call ends or you choose Not now. Needs the Meeting transcription model."
                    },
                    {
                        "name": "ambientAudio",
                        "title": "Audio memory",
                        "detail": "While Tavrik records the screen, it also turns what the microphone hears into text on this computer, so conversations are searchable too. Only the text is kept, in hour-long sessions under Meetings (“Around you”); a meeting you record takes over. The microphone indicator stays on while it listens."
                    },
                    {
                        "name": "summarizeMeetings",
                        "title": "Summarize when a meeting ends",
                        "detail": root.model.summariesDetail
                    },
                    {
                        "name": "importFromPhone",
                        "title": "Recordings from your iPhone",
                        "detail": "A meeting recording Tavrik for iPhone sends to your Downloads folder is offered for import into Meetings. The file stays in Downloads."
                    },
                    {
                        "name": "meetingDetection",
                        "title": "Notice meetings",
                        "detail": "When Zoom, Teams, Meet or another meeting app is in front and the microphone is on, Tavrik asks whether to record. It never starts on its own."
                    }
                ]

                ColumnLayout {
                    required property var modelData
                    Layout.fillWidth: true
                    visible: root.model.shows(modelData.name)
                    spacing: DS.spaceL

                    DSDivider {}
                    DSSettingRow {
                        objectName: "meetingSwitchRow"
                        title: modelData.title
                        detail: modelData.detail

                        TavrikSwitch {
                            objectName: modelData.name + "Switch"
                            text: modelData.title
                            checked: root.model.values[modelData.name] === true
                            enabled: root.model.problems[modelData.name] === undefined
                            onToggled: root.model.setValue(modelData.name, checked)
                        }
                    }
                    SettingsNote {
                        objectName: modelData.name + "Problem"
                        visible: text.length > 0
                        text: root.model.problems[modelData.name] ?? ""
                        color: DS.warning
                    }
                }
            }
        }
        SettingsCard {
            title: "Permissions and transcription"

            DSSettingRow {
                title: "Microphone"

                Row {
                    spacing: DS.spaceM

                    DSBadge {
                        objectName: "microphoneBadge"
                        anchors.verticalCenter: parent.verticalCenter
                        text: root.model.microphoneBadge
                        tone: root.model.microphoneGranted ? DSBadge.Success : DSBadge.Warning
                    }
                    DSButton {
                        objectName: "grantButton"
                        anchors.verticalCenter: parent.verticalCenter
                        visible: !root.model.microphoneGranted
                        text: "Check again"
                        variant: DSButtonStyle.Secondary
                        size: DSButtonStyle.Small
                        onClicked: root.model.grant()
                    }
                }
            }
            SettingsNote {
                objectName: "microphoneNote"
                visible: text.length > 0
                text: root.model.microphoneNote
                color: DS.warning
            }
            DSDivider {
                visible: root.model.transcription !== null
            }
            Loader {
                objectName: "transcriptionRows"
                Layout.fillWidth: true
                active: root.model.transcription !== null
                visible: active
                sourceComponent: MeetingTranscriptionRows {
                    model: root.model.transcription
                }
            }
            DSDivider {}
            SettingsNote {
                objectName: "answerModelNote"
                text: "Summaries and questions use the model chosen in Settings \u2192 Models."
            }
        }
    }
}
