import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrik.Design

// The frame of a page made of cards lent by other parts of the app: a
// scrolling page whose header scrolls with the content, in a column at most
// 820 wide at the leading edge.
ScrollView {
    id: page
    property string title
    property string subtitle
    // The page's content, built by the caller.
    default property alias content: contentColumn.data

    contentWidth: availableWidth
    clip: true
    background: Rectangle {
        color: DS.background
    }

    Item {
        width: page.availableWidth
        implicitHeight: column.implicitHeight + 64

        ColumnLayout {
            id: column
            objectName: "homePageColumn"
            x: 32
            y: 32
            width: Math.max(0, Math.min(820, parent.width - 64))
            spacing: DS.spaceXXXL

            DSPageHeader {
                objectName: "homePageHeader"
                Layout.fillWidth: true
                title: page.title
                subtitle: page.subtitle
            }
            ColumnLayout {
                id: contentColumn
                Layout.fillWidth: true
                spacing: 0
            }
        }
    }
}
