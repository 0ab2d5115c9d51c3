import QtQuick
import QtQuick.Layouts
import Tavrik.Design
import Tavrik.Onboarding

// What happens around a meeting: four switches over the settings and the
// note on which transcription the user gets.
ColumnLayout {
    id: step
    required property OnboardingViewModel onboarding
    readonly property MeetingsStepModel model: onboarding.makeStepModel(OnboardingFlow.Meetings, step)

    spacing: 24

    // A setting's row with its switch; the switch shows the stored value
    // again after each change.
    component SwitchRow: DSSettingRow {
        id: row
        property bool checked
        signal toggled(bool on)

        TavrikSwitch {
            objectName: row.objectName + "Switch"
            Accessible.name: row.title
            checked: row.checked
            onToggled: {
                row.toggled(checked);
                checked = Qt.binding(() => row.checked);
            }
        }
    }

    OnboardingHeader {
        title: "How Tavrik handles meetings"
        subtitle: "Nothing is recorded unless you say so. Choose what happens around a meeting; all of it can be changed in Settings \u2192 Meetings."
    }

    OnboardingGroup {
        SwitchRow {
            objectName: "meetingDetection"
            title: "Notice meetings"
            detail: "When Zoom, Meet, Teams or another call uses the microphone, Tavrik asks whether to record. It never starts on its own."
            checked: step.model.meetingDetection
            onToggled: on => step.model.meetingDetection = on
        }
        DSDivider {
            Layout.fillWidth: true
        }
        SwitchRow {
            objectName: "summarizeMeetings"
            title: "Summarize when it ends"
            detail: step.model.summariesDetail
            checked: step.model.summarizeMeetings
            onToggled: on => step.model.summarizeMeetings = on
        }
        DSDivider {
            Layout.fillWidth: true
        }
        SwitchRow {
            objectName: "keepMeetingAudio"
            title: "Keep the audio"
            detail: "Encrypted, about 14 MB an hour, so a meeting can be replayed with its transcript. Off: only the text is kept."
            checked: step.model.keepMeetingAudio
            onToggled: on => step.model.keepMeetingAudio = on
        }
        DSDivider {
            Layout.fillWidth: true
        }
        SwitchRow {
            objectName: "ambientAudio"
            title: "Audio memory"
            detail: "While Tavrik records the screen, what your microphone hears becomes searchable text too (no audio kept). Off by default."
            checked: step.model.ambientAudio
            onToggled: on => step.model.ambientAudio = on
        }
    }

    DSText {
        objectName: "meetingsNote"
        Layout.fillWidth: true
        role: DS.Small
        text: step.model.note
        color: DS.textSecondary
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
    }
}
