import QtQuick
import Tavrik.Design
import Tavrik.Search

// An indexed document on a sunken card: its thumbnail once one has loaded,
// its icon until then and whenever the file has none.
Item {
    id: root

    property url url

    implicitWidth: 320
    implicitHeight: 200

    Rectangle {
        anchors.fill: parent
        radius: DS.radiusCard
        color: DS.sunken
        antialiasing: true
    }

    Image {
        id: icon
        objectName: "icon"
        anchors.centerIn: parent
        width: 64
        height: 64
        source: PreviewImages.icon(root.url, DS.textTertiary)
        sourceSize: Qt.size(Math.ceil(64 * Screen.devicePixelRatio), Math.ceil(64 * Screen.devicePixelRatio))
        asynchronous: true
        fillMode: Image.PreserveAspectFit
        smooth: true
        visible: !thumbnail.visible
        Accessible.ignored: true
    }

    Image {
        id: thumbnail
        objectName: "thumbnail"
        anchors.fill: parent
        anchors.margins: DS.spaceM
        source: PreviewImages.thumbnail(root.url)
        asynchronous: true
        // Asked anew for each file and each showing: the file may have changed.
        cache: false
        fillMode: Image.PreserveAspectFit
        smooth: true
        mipmap: true
        visible: status === Image.Ready
        Accessible.ignored: true
    }
}
