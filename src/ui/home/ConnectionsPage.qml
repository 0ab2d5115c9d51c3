import QtQuick
import QtQuick.Layouts
import Tavrik.Connect
import Tavrik.Home

// Where the memory can go: the connection cards of this build.
HomePage {
    id: page
    required property ScreenForAICardModel screenForAI

    title: "Connections"
    subtitle: "Where your memory can go: your iPhone, AI tools on this computer, the apps you connect, the command line, your notes folder."

    ScreenForAICard {
        Layout.fillWidth: true
        model: page.screenForAI
    }
}
