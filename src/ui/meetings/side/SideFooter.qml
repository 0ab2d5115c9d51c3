// The side panel's footer: the spoken and translation language menus, and
// "Open in Tavrik".
import QtQuick
import QtQuick.Controls as C
import QtQuick.Layouts
import Tavrik.Design
import Tavrik.Meetings.Side

RowLayout {
    id: footer

    required property MeetingSideModel model
    required property C.Menu translationMenu

    objectName: "footer"
    spacing: DS.spaceXS

    SideLanguageMenu {
        id: spokenMenu
        model: footer.model
        noneText: "Detect automatically"
        onChosen: code => footer.model.chooseSpokenLanguage(code)
    }

    SideMenuButton {
        objectName: "spokenMenu"
        symbol: "waveform"
        text: footer.model.spokenLabel
        tooltip: "The language spoken in the meeting. Auto detects it from the first seconds of speech."
        menu: spokenMenu
    }
    SideTranslationButton {
        objectName: "translationMenu"
        model: footer.model
        menu: footer.translationMenu
    }
    Item {
        Layout.fillWidth: true
        Layout.minimumWidth: DS.spaceXS
    }
    DSButton {
        objectName: "openButton"
        text: "Open in Tavrik"
        variant: DSButtonStyle.Quiet
        size: DSButtonStyle.Small
        onClicked: footer.model.openInTavrik()
    }
}
