import QtQuick
import QtQuick.Templates as T
import Tavrik.Design
import Tavrik.Search

// The row above the frame: the moment's app and title, the day control in
// the middle, and the zoom, search, text mode and transcript buttons.
Item {
    id: toolbar
    required property var model

    signal searchOpened

    implicitHeight: 64

    Row {
        id: title
        objectName: "momentTitle"
        visible: toolbar.model.hasEntry
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        width: Math.max(0, dateControl.x - 16)
        spacing: DS.spaceM

        HoverHandler {
            id: titleHover
        }
        T.ToolTip.text: toolbar.model.entry.appName + (toolbar.model.entry.windowTitle ? " · " + toolbar.model.entry.windowTitle : "")
        T.ToolTip.visible: titleHover.hovered
        T.ToolTip.delay: 600

        Image {
            anchors.verticalCenter: parent.verticalCenter
            width: 16
            height: 16
            source: toolbar.model.hasEntry ? PreviewImages.appIcon(toolbar.model.entry.bundleID) : ""
            sourceSize: Qt.size(32, 32)
            Accessible.ignored: true
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, title.width - 24)
            text: {
                const entry = toolbar.model.entry
                const app = "<span style=\"font-size:13px; font-weight:600\">" + (entry.appName || "").replace(/&/g, "&amp;").replace(/</g, "&lt;") + "</span>"
                if (!entry.windowTitle)
                    return app
                return app + "<span style=\"font-size:12px; color:" + DS.textSecondary + "\"> · " + entry.windowTitle.replace(/&/g, "&amp;").replace(/</g, "&lt;") + "</span>"
            }
            textFormat: Text.StyledText
            font: DS.font(DS.Body)
            color: DS.text
            elide: Text.ElideMiddle
            maximumLineCount: 1
        }
    }
    DateControl {
        id: dateControl
        model: toolbar.model
        anchors.centerIn: parent
    }
    Row {
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        spacing: DS.spaceXXS

        DSIconButton {
            visible: toolbar.model.hasRange
            anchors.verticalCenter: parent.verticalCenter
            symbol: "minus.magnifyingglass"
            label: "Zoom out (−)"
            onClicked: toolbar.model.zoom(0.625)
        }
        Text {
            objectName: "spanLabel"
            visible: toolbar.model.hasRange
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(40, implicitWidth)
            horizontalAlignment: Text.AlignHCenter
            text: toolbar.model.spanLabel(toolbar.model.span)
            font: DS.font(DS.Caption)
            color: DS.textTertiary
            textFormat: Text.PlainText
            Accessible.name: "Timeline shows " + text
        }
        DSIconButton {
            visible: toolbar.model.hasRange
            anchors.verticalCenter: parent.verticalCenter
            symbol: "plus.magnifyingglass"
            label: "Zoom in (+)"
            onClicked: toolbar.model.zoom(1.6)
        }
        ToolbarDivider {
            visible: toolbar.model.hasRange
            anchors.verticalCenter: parent.verticalCenter
        }
        DSIconButton {
            objectName: "searchButton"
            anchors.verticalCenter: parent.verticalCenter
            symbol: "magnifyingglass"
            label: "Search or ask (Ctrl+F)"
            isOn: toolbar.model.panelOpen
            onClicked: {
                toolbar.model.panelOpen = !toolbar.model.panelOpen
                if (toolbar.model.panelOpen)
                    toolbar.searchOpened()
            }
        }
        DSIconButton {
            objectName: "textModeButton"
            anchors.verticalCenter: parent.verticalCenter
            symbol: "text.viewfinder"
            label: "Text mode (Ctrl+T)"
            isOn: toolbar.model.text.textMode
            onClicked: toolbar.model.text.toggleTextMode()
        }
        DSIconButton {
            objectName: "transcriptButton"
            visible: toolbar.model.playback.hasMeeting
            anchors.verticalCenter: parent.verticalCenter
            symbol: "waveform"
            label: "Transcript"
            isOn: toolbar.model.playback.transcriptOpen
            onClicked: toolbar.model.playback.transcriptOpen = !toolbar.model.playback.transcriptOpen
        }
    }
}
