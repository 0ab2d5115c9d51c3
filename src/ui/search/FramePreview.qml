import QtQuick
import Tavrik.Design
import Tavrik.Search

// The kept screen frame of one memory on a sunken card. `frame` is the
// frame's address (PreviewImages.frame), empty when the memory kept none.
// A new address cancels the load in flight and its result is dropped, so a
// picture shows only under the address it was loaded for.
Item {
    id: root

    property url frame

    readonly property bool hasFrame: frame.toString().length > 0
    readonly property bool failed: hasFrame && picture.status === Image.Error

    implicitWidth: 320
    implicitHeight: 200

    Rectangle {
        anchors.fill: parent
        radius: DS.radiusCard
        color: DS.sunken
        antialiasing: true
    }

    Image {
        id: picture
        objectName: "picture"
        anchors.fill: parent
        anchors.margins: DS.spaceXS
        source: root.frame
        asynchronous: true
        // The frame reader keeps recent pictures; a forgotten memory must
        // not come back from the engine's own cache.
        cache: false
        fillMode: Image.PreserveAspectFit
        smooth: true
        mipmap: true
        visible: root.hasFrame && status === Image.Ready
        Accessible.ignored: true
    }

    // Rounds the picture's corners to 6: a sunken ring whose inner edge is
    // the picture's rounded outline, drawn within the 4-point inset.
    Rectangle {
        visible: picture.visible
        x: picture.x + (picture.width - picture.paintedWidth) / 2 - 4
        y: picture.y + (picture.height - picture.paintedHeight) / 2 - 4
        width: picture.paintedWidth + 8
        height: picture.paintedHeight + 8
        radius: DS.radiusCard
        color: "transparent"
        border.width: 4
        border.color: DS.sunken
        antialiasing: true
    }

    Column {
        anchors.centerIn: parent
        width: parent.width - 24
        spacing: DS.spaceS
        visible: !picture.visible

        DSIcon {
            objectName: "placeholderSymbol"
            anchors.horizontalCenter: parent.horizontalCenter
            size: 20
            color: DS.textTertiary
            symbol: !root.hasFrame ? "photo.badge.exclamationmark" : root.failed ? "exclamationmark.triangle" : "photo"
        }

        Text {
            objectName: "placeholderText"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            color: DS.textTertiary
            font: DS.font(DS.Caption)
            text: !root.hasFrame ? "No picture for this memory" : root.failed ? "The picture could not be read" : "Loading picture…"
        }
    }
}
