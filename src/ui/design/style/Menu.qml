import QtQuick
import QtQuick.Templates as T
import Tavrik.Design

T.Menu {
    id: control

    implicitWidth: Math.max(160, contentWidth + leftPadding + rightPadding)
    implicitHeight: contentHeight + topPadding + bottomPadding
    padding: DS.spaceXS

    delegate: MenuItem {}
    contentItem: ListView {
        // As wide as the widest item, so no entry is cut short.
        implicitWidth: {
            let widest = 0
            for (let i = 0; i < control.count; ++i) {
                const item = control.itemAt(i)
                if (item)
                    widest = Math.max(widest, item.implicitWidth)
            }
            return widest
        }
        implicitHeight: contentHeight
        model: control.contentModel
        interactive: Window.window ? contentHeight + control.topPadding + control.bottomPadding > Window.window.height : false
        clip: true
        currentIndex: control.currentIndex
    }
    background: Rectangle {
        radius: 8
        color: DS.surface
        border.width: 1
        border.color: DS.border
    }
}
