import QtQuick
import QtQuick.Layouts
import Tavrik.Design
import Tavrik.Settings

// The "Browser text" card: one switch per installed Chrome-based browser;
// Off reads its pages with OCR instead of its accessibility mode.
Item {
    id: root

    required property BrowserTextSettingsModel model

    implicitWidth: 560
    implicitHeight: card.implicitHeight

    SettingsCard {
        id: card

        anchors.left: parent.left
        anchors.right: parent.right
        title: "Browser text"

        SettingsNote {
            text: "Chrome-based browsers hide page text from Tavrik unless their accessibility mode is on. On gives exact page text and password-field detection; the browser does a little extra work on every page change. Off means Tavrik reads those pages with OCR. Tavrik switches a browser to OCR by itself, until Tavrik quits, when its accessibility reads are slow or empty."
        }
        DSDivider {
            visible: root.model.browsers.length === 0
        }
        Text {
            objectName: "noBrowserText"
            visible: root.model.browsers.length === 0
            text: "No Chrome-based browser installed."
            font: DS.font(DS.Body)
            color: DS.textTertiary
            textFormat: Text.PlainText
        }
        Repeater {
            model: root.model.browsers

            ColumnLayout {
                id: browserRow

                required property var modelData

                Layout.fillWidth: true
                spacing: DS.spaceL

                DSDivider {}
                RowLayout {
                    objectName: "browserRow"
                    Layout.fillWidth: true
                    spacing: DS.spaceL

                    Image {
                        Layout.preferredWidth: 20
                        Layout.preferredHeight: 20
                        sourceSize: Qt.size(40, 40)
                        source: "image://appicon/" + encodeURIComponent(browserRow.modelData.bundleID)
                    }
                    Text {
                        objectName: "browserName"
                        Layout.fillWidth: true
                        text: browserRow.modelData.name
                        font: DS.font(DS.BodyMedium)
                        color: DS.text
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        textFormat: Text.PlainText
                    }
                    TavrikSwitch {
                        objectName: "browserSwitch"
                        Accessible.name: browserRow.modelData.name
                        checked: browserRow.modelData.on
                        onToggled: root.model.setOn(browserRow.modelData.bundleID, checked)
                    }
                }
            }
        }
    }
}
