import QtQuick
import QtQuick.Layouts
import Tavrik.Design
import Tavrik.Connect
import Tavrik.Onboarding

// The models that run here: what each does, the answer back end, and the
// downloads, one by one or all at once. Everything is read from the model,
// which follows the store and the settings.
ColumnLayout {
    id: step
    required property OnboardingViewModel onboarding
    readonly property ModelStepModel model: onboarding.makeStepModel(OnboardingFlow.Model, step)

    spacing: 24

    // A package row's trailing control, by the package's status.
    component PackageControl: Item {
        id: control
        required property ModelStepPackage modelPackage

        implicitWidth: shown.implicitWidth
        implicitHeight: shown.implicitHeight

        readonly property Item shown: {
            switch (control.modelPackage.control) {
            case ModelStepPackage.Progress:
                return progress;
            case ModelStepPackage.Checking:
                return checking;
            case ModelStepPackage.Ready:
                return ready;
            case ModelStepPackage.Use:
                return use;
            case ModelStepPackage.Retry:
                return retry;
            default:
                return download;
            }
        }

        Row {
            id: download
            anchors.right: parent.right
            visible: control.shown === download
            spacing: 4

            ImportButton {
                modelPackage: control.modelPackage
            }
            DSButton {
                objectName: "downloadButton"
                text: "Download"
                symbol: "arrow.down"
                variant: DSButtonStyle.Secondary
                size: DSButtonStyle.Small
                onClicked: control.modelPackage.download()
            }
        }
        Row {
            id: progress
            anchors.right: parent.right
            visible: control.shown === progress
            spacing: 8

            Rectangle {
                objectName: "progressBar"
                anchors.verticalCenter: parent.verticalCenter
                width: 96
                height: 4
                radius: 2
                color: DS.sunken

                Rectangle {
                    width: parent.width * Math.min(1, control.modelPackage.received / control.modelPackage.total)
                    height: parent.height
                    radius: parent.radius
                    color: DS.accent
                }
            }
            DSIconButton {
                objectName: "cancelDownloadButton"
                anchors.verticalCenter: parent.verticalCenter
                small: true
                symbol: "xmark"
                label: "Cancel download"
                onClicked: control.modelPackage.cancel()
            }
        }
        DSText {
            id: checking
            anchors.right: parent.right
            visible: control.shown === checking
            role: DS.Small
            text: "Checking\u2026"
            color: DS.textSecondary
        }
        DSBadge {
            id: ready
            objectName: "readyBadge"
            anchors.right: parent.right
            visible: control.shown === ready
            text: "Ready"
            tone: DSBadge.Success
        }
        DSButton {
            id: use
            objectName: "useButton"
            anchors.right: parent.right
            visible: control.shown === use
            text: "Use"
            variant: DSButtonStyle.Secondary
            size: DSButtonStyle.Small
            onClicked: control.modelPackage.use()
        }
        Row {
            id: retry
            anchors.right: parent.right
            visible: control.shown === retry
            spacing: 4

            ImportButton {
                modelPackage: control.modelPackage
            }
            DSButton {
                objectName: "retryButton"
                text: "Retry"
                variant: DSButtonStyle.Secondary
                size: DSButtonStyle.Small
                onClicked: control.modelPackage.retry()
            }
        }
    }

    // The same import as the settings' rows: a way on without a connection.
    component ImportButton: DSButton {
        required property ModelStepPackage modelPackage
        objectName: "importButton"
        visible: modelPackage.canImport
        text: "Import file\u2026"
        variant: DSButtonStyle.Quiet
        size: DSButtonStyle.Small
        onClicked: modelPackage.importFile()
    }

    // A failed download's reason under its row, whole, across the row's
    // width beside the tile; the transport's own words below it.
    component PackageFailure: ColumnLayout {
        id: failure
        required property ModelStepPackage modelPackage
        visible: modelPackage.control === ModelStepPackage.Retry
        Layout.fillWidth: true
        Layout.leftMargin: 28 + 12
        spacing: 2

        DSText {
            objectName: "failureText"
            Layout.fillWidth: true
            role: DS.Small
            font.weight: Font.Medium
            text: failure.modelPackage.failure
            color: DS.danger
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }
        DSText {
            objectName: "failureDetail"
            Layout.fillWidth: true
            visible: text.length > 0
            role: DS.Caption
            text: failure.modelPackage.failureDetail
            color: DS.textTertiary
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }
    }

    OnboardingHeader {
        title: "The models on this computer"
        subtitle: "Three jobs, each done by a model that runs here. Download what you want now; they keep downloading while you continue."
    }

    ColumnLayout {
        Layout.fillWidth: true
        visible: step.model.anyMissing
        spacing: 8

        DSButton {
            objectName: "downloadAllButton"
            text: step.model.downloadAllTitle
            symbol: "arrow.down.circle"
            variant: DSButtonStyle.Secondary
            size: DSButtonStyle.Large
            expands: true
            enabled: step.model.downloadAllEnabled
            onClicked: step.model.downloadAll()
        }
        DSText {
            objectName: "termsNote"
            Layout.fillWidth: true
            visible: step.model.termsNoteShown
            role: DS.Small
            text: "Includes EmbeddingGemma: downloading it means you agree to the Gemma Terms of Use (Settings \u2192 General \u2192 About \u2192 Licenses)."
            color: DS.textSecondary
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }
    }

    OnboardingGroup {
        label: "Answers \u00B7 Ask, Chat, summaries, digests and agents"

        OnboardingRow {
            objectName: "builtInRow"
            symbol: "cpu"
            title: "Tavrik model"
            detail: step.model.chat.detail
            focused: step.model.builtInSelected
            onTapped: step.model.selectBuiltIn()

            PackageControl {
                modelPackage: step.model.chat
            }
        }
        PackageFailure {
            modelPackage: step.model.chat
        }
        DSDivider {
            Layout.fillWidth: true
        }
        OnboardingRow {
            objectName: "ownKeyRow"
            symbol: "key"
            title: "Your own Claude or OpenAI key"
            detail: "Sharper answers. Set up in Settings \u2192 Models."
            focused: step.model.ownKeySelected

            DSButton {
                objectName: "setUpButton"
                visible: step.model.canSetUp
                text: "Set up"
                variant: DSButtonStyle.Secondary
                size: DSButtonStyle.Small
                onClicked: step.model.setUp()
            }
        }
        DSNotice {
            Layout.fillWidth: true
            tone: DSNotice.Warning
            title: "A cloud model sees your questions."
            message: "With your own key, each question and the memories picked for it go to that provider."
        }
    }

    OnboardingGroup {
        label: "Meetings \u00B7 transcripts in any language, noticed by itself"

        OnboardingRow {
            objectName: "speechRow"
            symbol: "waveform"
            title: "Meeting transcription"
            detail: step.model.speech.detail
            focused: step.model.speech.installed

            PackageControl {
                modelPackage: step.model.speech
            }
        }
        PackageFailure {
            modelPackage: step.model.speech
        }
    }

    OnboardingGroup {
        label: "Search by meaning \u00B7 \u201Cthe pricing table\u201D also finds a page that never says it"

        OnboardingRow {
            objectName: "searchRow"
            symbol: "magnifyingglass"
            title: "Search by meaning"
            detail: step.model.embedding.detail
            focused: step.model.embedding.installed

            PackageControl {
                modelPackage: step.model.embedding
            }
        }
        PackageFailure {
            modelPackage: step.model.embedding
        }
    }

    TermsDialog {
        model: step.model
    }
}
