import QtQuick
import QtQuick.Layouts
import Tavrik.Design
import Tavrik.MenuBar
import Tavrik.Search

// The three newest moments under "Rewind", 22 high and inset 36 so their
// icons line up under the titles of the rows around them; nothing at all
// without moments. A click opens Rewind at the moment.
ColumnLayout {
    id: list

    required property MenuBarPanelModel model

    spacing: 0
    visible: repeater.count > 0

    Repeater {
        id: repeater
        model: list.model.moments

        MenuRow {
            id: moment

            required property int index
            required property string bundleID
            required property string title
            required property string time

            objectName: "moment" + index
            rowHeight: 22
            text: title
            onClicked: list.model.openMoment(index)

            contentItem: RowLayout {
                spacing: DS.spaceM

                Image {
                    Layout.leftMargin: 36
                    Layout.preferredWidth: 14
                    Layout.preferredHeight: 14
                    sourceSize: Qt.size(28, 28)
                    source: PreviewImages.appIcon(moment.bundleID)
                    fillMode: Image.PreserveAspectFit
                    asynchronous: true
                    Accessible.ignored: true
                }
                Text {
                    objectName: "momentTitle"
                    Layout.fillWidth: true
                    text: moment.title
                    font: DS.font(DS.Small)
                    color: DS.textSecondary
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                }
                Text {
                    Layout.rightMargin: DS.spaceL
                    text: moment.time
                    font: DS.font(DS.Caption)
                    color: DS.textTertiary
                    textFormat: Text.PlainText
                    Component.onCompleted: font.features = {
                        "tnum": 1
                    }
                }
            }
        }
    }
}
