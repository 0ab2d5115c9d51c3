import QtQuick
import QtQuick.Layouts
import Tavrik.Connect
import Tavrik.Home
import Tavrik.Skills

// Where the memory can go: the connection cards of this build.
HomePage {
    id: page
    required property ScreenForAICardModel screenForAI
    // Shown when the window gives it; a page without it keeps its other cards.
    property CustomToolsCardModel customTools: null

    title: "Connections"
    subtitle: "Where your memory can go: your iPhone, AI tools on this computer, the apps you connect, the command line, your notes folder."

    ScreenForAICard {
        Layout.fillWidth: true
        model: page.screenForAI
    }

    Loader {
        Layout.fillWidth: true
        active: page.customTools !== null
        visible: active
        sourceComponent: CustomToolsCard {
            model: page.customTools
        }
    }
}
