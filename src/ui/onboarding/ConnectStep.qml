import QtQuick
import QtQuick.Layouts
import Tavrik.Design
import Tavrik.Connect
import Tavrik.Onboarding

// The AI tools card, unchanged, between a header and a note; the card made
// afresh each time the step is shown.
ColumnLayout {
    id: step
    required property OnboardingViewModel onboarding
    readonly property AIToolsCardModel card: onboarding.makeStepModel(OnboardingFlow.Connect, step)

    spacing: 24

    OnboardingHeader {
        title: "Give your AI tools a memory"
        subtitle: "Claude Code and Codex can search what you saw and heard, over 127.0.0.1 only. One click each; undo any time in Connections."
    }

    AIToolsCard {
        Layout.fillWidth: true
        visible: step.card !== null
        model: step.card
    }

    DSText {
        objectName: "connectNote"
        Layout.fillWidth: true
        role: DS.Small
        text: "Also: the tavrik command line, a live event stream and plugins. See Connections."
        color: DS.textSecondary
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
    }
}
