import QtQuick
import QtQuick.Layouts
import Tavrik.Design
import Tavrik.Connect

// The "Connected apps" card: what connecting an app means, then one row per
// outside app with its state and buttons. The connector sheet opens over the
// window.
Item {
    id: root

    required property ConnectedAppsCardModel model

    // The page gives the card its width; this is only its width on its own.
    // Without it the notice's one-line width would size the card, and its
    // wrapped height would be taken at that width.
    implicitWidth: 520
    implicitHeight: card.implicitHeight

    DSGroup {
        id: card

        anchors.left: parent.left
        anchors.right: parent.right
        label: root.model.title

        DSNotice {
            tone: DSNotice.Warning
            title: root.model.warningTitle
            message: root.model.warningMessage
        }

        Repeater {
            model: root.model.rows

            ColumnLayout {
                id: entry
                required property int index
                required property string name
                required property string summary
                required property string symbol
                required property bool connected

                objectName: "connectorRow"
                Layout.fillWidth: true
                spacing: DS.spaceL

                DSDivider {
                    visible: entry.index > 0
                }
                ConnectorRow {
                    name: entry.name
                    summary: entry.summary
                    symbol: entry.symbol
                    connected: entry.connected
                    canConnect: root.model.canConnect
                    canDisconnect: root.model.canDisconnect
                    onOpen: root.model.open(entry.index)
                    onDisconnect: root.model.disconnect(entry.index)
                }
            }
        }

        ConnectorSheet {
            sheet: root.model.sheet
        }
    }
}
