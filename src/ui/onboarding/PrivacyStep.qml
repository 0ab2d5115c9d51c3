import QtQuick
import QtQuick.Layouts
import Tavrik.Design
import Tavrik.Onboarding

// Step 2: what is never kept, and the scrubber run on a sample before the
// user's eyes.
ColumnLayout {
    id: step
    required property OnboardingViewModel onboarding
    readonly property PrivacyDemo demo: PrivacyDemo {}

    spacing: 24

    OnboardingHeader {
        title: "Private by design"
        subtitle: "What Tavrik never keeps, and what it hides before anything is stored."
    }
    RowLayout {
        Layout.fillWidth: true
        spacing: 12

        PrivacyPanel {
            objectName: "shownPanel"
            Layout.alignment: Qt.AlignTop
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            title: "On your screen"
            text: step.demo.sample
            textColor: DS.textSecondary
        }
        DSIcon {
            Layout.alignment: Qt.AlignTop
            Layout.topMargin: 48
            symbol: "arrow.right"
            size: 14
            color: DS.textTertiary
        }
        PrivacyPanel {
            objectName: "keptPanel"
            Layout.alignment: Qt.AlignTop
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            title: "What Tavrik keeps"
            text: step.demo.kept
            textColor: DS.text
        }
    }
    OnboardingGroup {
        Repeater {
            model: [{
                    "symbol": "eye.slash",
                    "title": "Password managers and Settings",
                    "detail": "Never recorded. Add any app in Settings → Privacy."
                }, {
                    "symbol": "theatermasks",
                    "title": "Private and incognito windows",
                    "detail": "Recording pauses while one is in front."
                }, {
                    "symbol": "key",
                    "title": "Password fields and secrets",
                    "detail": "Never read; keys, tokens and card numbers are removed. All of it is encrypted on this computer."
                }]
            delegate: ColumnLayout {
                id: entry
                required property int index
                required property var modelData

                Layout.fillWidth: true
                spacing: 12

                DSDivider {
                    visible: entry.index > 0
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 12
                    DSRowTile {
                        symbol: entry.modelData.symbol
                        tint: DS.textSecondary
                    }
                    DSSettingRow {
                        title: entry.modelData.title
                        detail: entry.modelData.detail
                    }
                }
            }
        }
    }
}
