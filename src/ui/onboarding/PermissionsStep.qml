import QtQuick
import QtQuick.Layouts
import Tavrik.Design
import Tavrik.Onboarding

// Placeholder until the step is built.
ColumnLayout {
    id: step
    required property OnboardingViewModel onboarding

    spacing: 24

    OnboardingHeader {
        title: "Permissions"
    }
}
