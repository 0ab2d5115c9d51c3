import QtQuick
import QtQuick.Controls as C
import QtQuick.Layouts
import Tavrik.Design
import Tavrik.Meetings

// The live translator's language for new lines and whether its side panel
// shows during meetings.
RowLayout {
    id: row
    required property MeetingRecorderState recorder
    required property MeetingTranslationState translation
    required property MeetingsViewState viewState

    spacing: DS.spaceM

    TavrikMenu {
        objectName: "liveLanguageMenu"
        text: row.viewState.liveTranslationLabel
        variant: TavrikMenuStyle.Quiet
        C.ToolTip.text: row.viewState.liveTranslationHelp
        C.ToolTip.visible: hovered
        C.ToolTip.delay: 600
        menu: C.Menu {
            id: languageMenu
            C.MenuItem {
                text: "Off"
                onTriggered: row.recorder.setLiveLanguage("")
            }
            C.MenuSeparator {}
            Instantiator {
                model: row.translation.languageCodes
                delegate: C.MenuItem {
                    required property string modelData
                    text: row.viewState.languageName(modelData)
                    onTriggered: row.recorder.setLiveLanguage(modelData)
                }
                onObjectAdded: (index, item) => languageMenu.insertItem(index + 2, item)
                onObjectRemoved: (index, item) => languageMenu.removeItem(item)
            }
        }
    }
    Item {
        Layout.fillWidth: true
    }
    TavrikCheckbox {
        objectName: "sidePanelCheckbox"
        text: "Side panel"
        checked: row.recorder.showsPanel
        onToggled: row.recorder.setShowsPanel(checked)
        C.ToolTip.text: "A panel at the right edge of the screen during meetings: record, stop, the conversation and its translation"
        C.ToolTip.visible: hovered
        C.ToolTip.delay: 600
    }
}
