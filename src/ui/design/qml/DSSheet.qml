import QtQuick
import QtQuick.Templates as T
import Tavrik.Design

// The window-modal sheet every dialog stands in: centred over its window
// on a dim, its content on one panel. The template Popup has no implicit
// size of its own, so a sheet that set only its width was drawn with a
// panel of no height and its content straight over the page; here the
// height follows the content unless the sheet sets one.
T.Popup {
    id: sheet

    parent: T.Overlay.overlay
    modal: true
    focus: true
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? Math.max(0, Math.round((parent.height - height) / 2)) : 0
    implicitWidth: contentWidth + leftPadding + rightPadding
    implicitHeight: contentHeight + topPadding + bottomPadding
    padding: DS.spaceXXL
    closePolicy: T.Popup.CloseOnEscape

    T.Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, 0.25)
    }
    background: DSCard {
        objectName: "sheetPanel"
        cornerRadius: DS.radiusSheet
    }
}
