import QtQuick
import QtQuick.Controls as C
import QtQuick.Layouts
import QtQuick.Templates as T
import Tavrik.Design
import Tavrik.Meetings

// The meeting page's actions: summarize, template, translate, then copy,
// share, share page, Rewind, PDF and More (deleting, after a confirmation).
RowLayout {
    id: bar
    required property MeetingsViewModel model
    required property MeetingSummaryState summary
    required property MeetingTranslationState translation
    required property MeetingExportState exports
    required property MeetingsViewState viewState

    spacing: DS.spaceXS

    DSButton {
        objectName: "summarizeButton"
        text: bar.viewState.summarizeLabel
        symbol: "text.alignleft"
        variant: bar.viewState.hasSummary ? DSButtonStyle.Quiet : DSButtonStyle.Secondary
        size: DSButtonStyle.Small
        enabled: bar.viewState.canSummarize
        opacity: enabled ? 1 : 0.4
        onClicked: bar.summary.summarize()
    }
    TavrikMenu {
        objectName: "templateMenu"
        text: bar.summary.templateName
        variant: TavrikMenuStyle.Quiet
        C.ToolTip.text: "How the summary is written. Choose one, then Summarize again."
        C.ToolTip.visible: hovered
        C.ToolTip.delay: 600
        menu: C.Menu {
            id: templateMenu
            Instantiator {
                model: bar.summary.templates
                delegate: C.MenuItem {
                    id: templateItem
                    required property var modelData
                    text: modelData.name
                    implicitHeight: 40
                    contentItem: Column {
                        spacing: 1
                        Text {
                            text: templateItem.modelData.name
                            font: DS.font(DS.Body)
                            color: DS.text
                        }
                        Text {
                            text: templateItem.modelData.description
                            font: DS.font(DS.Caption)
                            color: DS.textSecondary
                        }
                    }
                    onTriggered: bar.summary.setTemplate(modelData.raw)
                }
                onObjectAdded: (index, item) => templateMenu.insertItem(index, item)
                onObjectRemoved: (index, item) => templateMenu.removeItem(item)
            }
        }
    }
    TavrikMenu {
        objectName: "translateMenu"
        text: bar.translation.translating ? "Translating\u2026" : "Translate"
        variant: TavrikMenuStyle.Quiet
        enabled: bar.viewState.canTranslate
        opacity: enabled ? 1 : 0.4
        C.ToolTip.text: bar.viewState.translateHelp
        C.ToolTip.visible: hovered
        C.ToolTip.delay: 600
        menu: C.Menu {
            id: translateMenu
            Instantiator {
                model: bar.translation.languageCodes
                delegate: C.MenuItem {
                    required property string modelData
                    text: "Into " + bar.viewState.languageName(modelData)
                    onTriggered: bar.translation.translate(modelData)
                }
                onObjectAdded: (index, item) => translateMenu.insertItem(index, item)
                onObjectRemoved: (index, item) => translateMenu.removeItem(item)
            }
            C.MenuSeparator {
                visible: bar.translation.hasLanguage
                height: visible ? implicitHeight : 0
            }
            C.MenuItem {
                text: "Hide translation"
                visible: bar.translation.hasLanguage
                height: visible ? implicitHeight : 0
                onTriggered: bar.translation.hide()
            }
        }
    }
    Item {
        Layout.fillWidth: true
        Layout.minimumWidth: 8
    }
    DSIconButton {
        objectName: "copyButton"
        symbol: bar.exports.copied ? "checkmark" : "doc.on.doc"
        label: bar.exports.copied ? "Copied" : "Copy summary"
        enabled: bar.viewState.canCopy
        T.ToolTip.text: "Copy the summary"
        onClicked: bar.exports.copySummary()
    }
    DSIconButton {
        objectName: "shareButton"
        visible: bar.exports.canShareText
        symbol: "square.and.arrow.up"
        label: "Share"
        enabled: bar.viewState.canShare
        T.ToolTip.text: "Copy or save the summary and transcript as text. It leaves Tavrik's encrypted storage."
        onClicked: shareMenu.popup(this, 0, height + 4)
        C.Menu {
            id: shareMenu
            C.MenuItem {
                text: "Copy as Markdown"
                onTriggered: bar.exports.copyMarkdown()
            }
            C.MenuItem {
                text: "Save as Markdown\u2026"
                onTriggered: bar.viewState.saveMarkdownAs()
            }
        }
    }
    DSIconButton {
        objectName: "sharePageButton"
        visible: bar.exports.canSharePage
        symbol: bar.viewState.share.linked ? "person.2" : "lock.icloud"
        label: bar.viewState.share.linked ? "Shared" : "Library"
        T.ToolTip.text: bar.viewState.share.linked ? "Who can see this meeting page"
                                             : "Keep this meeting as a private page in your library, then share it with people"
        enabled: bar.viewState.canShare
        onClicked: bar.viewState.share.showingShareSheet = true
    }
    DSIconButton {
        objectName: "rewindButton"
        visible: bar.model.canReplayScreen
        symbol: "clock.arrow.circlepath"
        label: "Show in Rewind"
        T.ToolTip.text: "Replay the screen during this meeting"
        onClicked: bar.model.replayScreen()
    }
    DSIconButton {
        objectName: "pdfButton"
        visible: bar.exports.canExportPDF
        symbol: "doc.richtext"
        label: "Export PDF"
        T.ToolTip.text: "Export the summary, decisions, action items and transcript (with any translation shown) as a PDF"
        enabled: bar.viewState.canShare
        onClicked: bar.exports.exportPDF()
    }
    DSIconButton {
        objectName: "moreButton"
        symbol: "ellipsis"
        label: "More"
        onClicked: moreMenu.popup(this, 0, height + 4)
        C.Menu {
            id: moreMenu
            C.MenuItem {
                objectName: "deleteAudioItem"
                text: "Delete audio, keep transcript"
                visible: bar.viewState.hasAudio
                height: visible ? implicitHeight : 0
                enabled: bar.viewState.canDelete
                onTriggered: bar.viewState.confirmDeleteAudio = true
            }
            C.MenuItem {
                objectName: "deleteMeetingItem"
                text: "Delete meeting"
                enabled: bar.viewState.canDelete
                onTriggered: bar.viewState.confirmDeleteMeeting = true
            }
        }
    }

    DSConfirmSheet {
        shown: bar.viewState.confirmDeleteAudio
        title: "Delete this meeting's audio?"
        message: "The transcript and summary stay."
        confirmText: "Delete audio"
        onConfirmed: bar.model.deleteAudio()
        onDismissed: bar.viewState.confirmDeleteAudio = false
    }
    DSConfirmSheet {
        shown: bar.viewState.confirmDeleteMeeting
        title: "Delete this meeting?"
        message: "Transcript, summary and audio are removed."
        confirmText: "Delete meeting"
        onConfirmed: bar.model.deleteMeeting()
        onDismissed: bar.viewState.confirmDeleteMeeting = false
    }
    ShareSheet {
        share: bar.viewState.share
        title: bar.viewState.pageTitle
    }
}
