import QtQuick
import QtQuick.Layouts
import Tavrik.Design
import Tavrik.Home

// Where the memory can go: the Connect page's cards of this build, in the
// settings window's order.
HomePage {
    id: page
    required property CardStack cards

    title: "Connections"
    subtitle: "Where your memory can go: your iPhone, AI tools on this computer, the apps you connect, the command line, your notes folder."

    Column {
        id: stack
        objectName: "connectionCards"
        Layout.fillWidth: true
        spacing: DS.spaceXXXL

        Component.onCompleted: page.cards.build(stack)
    }
}
