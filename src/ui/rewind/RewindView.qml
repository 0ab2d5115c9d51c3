import QtQuick
import QtQuick.Layouts
import Tavrik.Design
import Tavrik.Rewind.Items

// Rewind, as a section its host fills: the toolbar, the frame area and the
// timeline bar, with the side, transcript and comparison panels floating
// over them. It owns the keyboard and the confirmations; everything else is
// the model's. The host sets `fullScreen` from its window, and the model's
// `immersive` follows it.
FocusScope {
    id: view
    required property var model
    property bool fullScreen: false
    property bool askFocused: false
    property bool confirmForgetRange: false
    property bool confirmForgetMoment: false
    property bool frameHovered: frameHover.hovered

    focus: true
    activeFocusOnTab: true

    onFullScreenChanged: model.immersive = fullScreen
    Component.onCompleted: forceActiveFocus()
    Component.onDestruction: model.closed()
    onVisibleChanged: {
        if (visible)
            forceActiveFocus()
        else
            model.closed()
    }

    function focusAsk() {
        askFocused = true
        if (askLoader.item)
            askLoader.item.field.forceActiveFocus()
    }
    function closePanel() {
        model.panelOpen = false
        model.clearSearch()
        askFocused = false
        forceActiveFocus()
    }
    // A link from the screen's text or an answer opens only once its full
    // address was shown and confirmed.
    function confirmLink(address) {
        if (!model.moment.isOpenableLink(address))
            return
        linkConfirmation.address = address
        linkConfirmation.open()
    }
    function openSource() {
        if (model.moment.sourceAddress.length > 0) {
            sourceConfirmation.address = model.moment.sourceAddress
            sourceConfirmation.open()
        } else {
            model.moment.openSource("")
        }
    }

    Keys.onPressed: event => {
        const ctrl = (event.modifiers & Qt.ControlModifier) !== 0
        if (ctrl && (event.key === Qt.Key_F || event.key === Qt.Key_K)) {
            if (!event.isAutoRepeat) {
                model.panelOpen = true
                focusAsk()
            }
            event.accepted = true
            return
        }
        if (ctrl && event.key === Qt.Key_T) {
            event.accepted = !askFocused
            if (!askFocused && !event.isAutoRepeat)
                model.text.toggleTextMode()
            return
        }
        if (event.key === Qt.Key_Escape) {
            if (model.text.textMode)
                model.text.toggleTextMode()
            else if (model.panelOpen)
                closePanel()
            else if (model.hasSelection)
                model.clearSelection()
            else
                return
            event.accepted = true
            return
        }
        if (event.key === Qt.Key_Down) {
            if (askFocused)
                model.search.moveSelection(1)
            else
                model.goToLatest()
            event.accepted = true
            return
        }
        if (event.key === Qt.Key_Up) {
            if (askFocused) {
                model.search.moveSelection(-1)
                event.accepted = true
            }
            return
        }
        if (askFocused || ctrl)
            return
        switch (event.key) {
        case Qt.Key_Left:
            model.step(-1)
            break
        case Qt.Key_Right:
            model.step(1)
            break
        case Qt.Key_Space:
            model.playback.togglePlayback()
            break
        case Qt.Key_BracketLeft:
            model.markSelectionStart()
            break
        case Qt.Key_BracketRight:
            model.markSelectionEnd()
            break
        case Qt.Key_Plus:
        case Qt.Key_Equal:
            model.zoom(1.6)
            break
        case Qt.Key_Minus:
        case Qt.Key_Underscore:
            model.zoom(0.625)
            break
        default:
            return
        }
        event.accepted = true
    }

    Rectangle {
        anchors.fill: parent
        color: DS.background
    }
    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RewindToolbar {
            objectName: "toolbar"
            model: view.model
            Layout.fillWidth: true
            Layout.preferredHeight: 64
            Layout.leftMargin: DS.spaceXXXL
            Layout.rightMargin: DS.spaceXXXL
            onSearchOpened: view.focusAsk()
        }
        Rectangle {
            id: frameArea
            objectName: "frameArea"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.leftMargin: DS.spaceXXXL
            Layout.rightMargin: DS.spaceXXXL
            radius: DS.radiusCard
            color: DS.sunken
            clip: true

            HoverHandler {
                id: frameHover
            }
            FittedFrame {
                id: frame
                objectName: "frame"
                anchors.fill: parent
                visible: view.model.hasImage
                image: view.model.image
                thumbnail: view.model.isThumbnail
                textMode: view.model.text.textMode
                lines: view.model.text.textLines
                highlights: view.model.text.matchBoxes
                copied: view.model.text.copiedLine
                onCopyRequested: (index, text) => view.model.text.copyTextLine(index)
                onLinkRequested: url => view.confirmLink(url.toString())
            }
            Text {
                objectName: "framePlaceholder"
                visible: !view.model.hasImage && view.model.hasRange
                anchors.fill: parent
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                text: view.model.loading ? "Loading…" : "No picture for this moment"
                font: DS.font(DS.Small)
                color: DS.textSecondary
                textFormat: Text.PlainText
            }
            DSEmptyState {
                visible: !view.model.hasImage && !view.model.hasRange
                anchors.centerIn: parent
                symbol: "clock.arrow.circlepath"
                title: "Nothing to rewind yet"
                message: view.model.emptyMessage

                DSButton {
                    objectName: "turnRecordingOnButton"
                    visible: view.model.canTurnRecordingOn
                    text: "Turn Recording on"
                    variant: DSButtonStyle.Primary
                    size: DSButtonStyle.Regular
                    onClicked: view.model.turnRecordingOn()
                }
            }
            MomentActionBar {
                id: actionBar
                objectName: "actionBar"
                model: view.model
                readonly property bool shown: view.model.hasEntry && (view.frameHovered || view.model.text.textMode)
                visible: opacity > 0
                opacity: shown ? 1 : 0
                Behavior on opacity {
                    NumberAnimation {
                        duration: DS.quickDuration
                        easing.type: Easing.OutCubic
                    }
                }
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.bottom: parent.bottom
                anchors.bottomMargin: DS.spaceL
                onOpenRequested: view.openSource()
                onAskRequested: view.focusAsk()
                onForgetRequested: forgetMoment.open()
            }
            Rectangle {
                objectName: "noteBadge"
                visible: view.model.moment.currentNote.length > 0 && !view.model.text.textMode
                anchors.horizontalCenter: parent.horizontalCenter
                y: 16
                width: Math.min(640, noteRow.implicitWidth + 24)
                height: noteRow.implicitHeight + 12
                radius: DS.radiusCard
                color: DS.highlight
                Accessible.name: "Note: " + view.model.moment.currentNote
                Row {
                    id: noteRow
                    x: 12
                    y: 6
                    spacing: DS.spaceS
                    DSIcon {
                        y: 2
                        symbol: "note.text"
                        size: 11
                        color: DS.text
                    }
                    Text {
                        width: Math.min(implicitWidth, 640 - 24 - 17)
                        text: view.model.moment.currentNote
                        font: DS.font(DS.BodyMedium)
                        color: DS.text
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        textFormat: Text.PlainText
                    }
                }
            }
            Rectangle {
                objectName: "meetingCaption"
                visible: view.model.playback.hasTranscriptLine && !view.model.text.textMode
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.bottom: parent.bottom
                anchors.bottomMargin: view.frameHovered ? 56 : 16
                width: Math.min(720, captionColumn.implicitWidth + 32)
                height: captionColumn.implicitHeight + 16
                radius: DS.radiusSheet
                color: Qt.rgba(0, 0, 0, 0.62)
                Column {
                    id: captionColumn
                    anchors.centerIn: parent
                    width: Math.min(720 - 32, implicitWidth)
                    spacing: DS.spaceXXS
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: view.model.playback.transcriptLine.speakerName || ""
                        font: DS.font(DS.Caption)
                        color: Qt.rgba(1, 1, 1, 0.72)
                        textFormat: Text.PlainText
                    }
                    Text {
                        width: Math.min(implicitWidth, 720 - 32)
                        horizontalAlignment: Text.AlignHCenter
                        text: view.model.playback.transcriptLine.text || ""
                        font: DS.font(DS.Body)
                        lineHeight: 17
                        lineHeightMode: Text.FixedHeight
                        color: "white"
                        wrapMode: Text.Wrap
                        maximumLineCount: 3
                        elide: Text.ElideRight
                        textFormat: Text.PlainText
                    }
                }
            }
            Rectangle {
                objectName: "copyBadge"
                visible: view.model.text.textMode && view.model.text.copiedLine.length > 0
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.margins: DS.spaceL
                width: copyText.implicitWidth + 16
                height: copyText.implicitHeight + 8
                radius: height / 2
                color: DS.accentStrong
                Text {
                    id: copyText
                    anchors.centerIn: parent
                    text: view.model.text.copiedAll ? "Copied all text" : "Copied"
                    font: DS.font(DS.Caption)
                    color: DS.onAccent
                    textFormat: Text.PlainText
                }
            }
        }
        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 124
            Layout.topMargin: DS.spaceM
            Layout.bottomMargin: DS.spaceXS

            TimelineBar {
                id: bar
                objectName: "timelineBar"
                anchors.fill: parent
                anchors.leftMargin: DS.spaceXXXL
                anchors.rightMargin: DS.spaceXXXL
                hasRange: view.model.hasRange
                viewStart: view.model.viewStart
                span: view.model.span
                playhead: view.model.playhead
                bucketSeconds: view.model.bucketSeconds
                moments: view.model.moments
                icons: view.model.appIcons
                meetings: view.model.meetingSpans
                searchHits: view.model.searchHits
                selectionStart: view.model.selectionStart
                selectionEnd: view.model.selectionEnd
                now: view.model.rangeEnd
                Accessible.name: "Timeline"
                Accessible.description: "Click to move to a moment, drag to pick a stretch, scroll to move along the day"
                onPlayheadRequested: at => view.model.movePlayheadTo(at)
                onRangePicked: (from, to) => view.model.pickRange(from, to)
                onZoomRequested: (factor, around) => view.model.zoom(factor)
                onPanRequested: seconds => view.model.pan(seconds)
                onBucketSecondsWanted: seconds => view.model.bucketSeconds = seconds
            }
            ScrollWheelCatcher {
                anchors.fill: bar
                onScrolled: delta => view.model.pan(-delta * view.model.span / Math.max(bar.width, 1))
                onZoomed: factor => view.model.zoom(factor)
            }
            DSCard {
                visible: bar.hovered >= 0
                cornerRadius: 6
                x: bar.x + bar.hoverCardX - width / 2
                y: 30 - height / 2
                implicitWidth: hoverColumn.implicitWidth + 16
                implicitHeight: hoverColumn.implicitHeight + 12
                Column {
                    id: hoverColumn
                    x: 8
                    y: 6
                    spacing: 1
                    Text {
                        text: view.model.appName(bar.hoveredBundleID)
                        font: DS.font(DS.BodyStrong)
                        color: DS.text
                        textFormat: Text.PlainText
                    }
                    Text {
                        text: bar.hovered >= 0 ? view.model.momentLabel(bar.hoveredAt) : ""
                        font: DS.font(DS.Caption)
                        color: DS.textTertiary
                        textFormat: Text.PlainText
                    }
                }
            }
        }
    }

    Loader {
        id: askLoader
        active: view.model.panelOpen
        sourceComponent: FloatingPanel {
            id: askCard
            readonly property Item field: askPanel.field
            initial: Qt.point(40, 80)
            AskPanel {
                id: askPanel
                objectName: "askPanel"
                model: view.model
                panel: askCard
                onCloseRequested: view.closePanel()
                onLinkActivated: link => view.confirmLink(link)
                Connections {
                    target: askPanel.field
                    function onActiveFocusChanged() {
                        view.askFocused = askPanel.field.activeFocus
                    }
                }
            }
        }
        onLoaded: if (view.askFocused) item.field.forceActiveFocus()
    }
    Loader {
        active: view.model.playback.hasMeeting && view.model.playback.transcriptOpen && view.model.playback.transcript.count > 0
        sourceComponent: FloatingPanel {
            id: transcriptCard
            objectName: "transcriptPanel"
            initial: Qt.point(view.width - 420, 80)
            TranscriptPanel {
                model: view.model
                panel: transcriptCard
            }
        }
    }
    Loader {
        active: view.model.compare.hasCompareBase && view.model.compare.diffOpen
        sourceComponent: FloatingPanel {
            id: diffCard
            objectName: "diffPanel"
            initial: Qt.point(view.width - 480, 80)
            DiffPanel {
                model: view.model
                panel: diffCard
            }
        }
    }

    DSConfirmSheet {
        id: forgetMoment
        objectName: "forgetMoment"
        dismissOnPressOutside: true
        title: "Forget this moment?"
        message: "Its text is deleted now, with the day's digest and the Library blocks and skills written from that time; the picture ages out with its segment."
        confirmText: "Forget"
        destructive: true
        onConfirmed: view.model.moment.forgetMoment()
    }
    DSConfirmSheet {
        id: forgetRange
        dismissOnPressOutside: true
        shown: view.confirmForgetRange
        title: "Forget everything in " + (view.model.hasSelection ? view.model.selectionLabel : "this range") + "?"
        message: "Text and pictures in this window are deleted, with the digests, Library blocks and skills written from them. Pictures are stored in 5-minute segments, so a few minutes around the edges go too."
        confirmText: "Forget this range"
        destructive: true
        onConfirmed: view.model.moment.forgetSelection()
        onClosed: view.confirmForgetRange = false
    }
    DSConfirmSheet {
        id: linkConfirmation
        objectName: "linkConfirmation"
        dismissOnPressOutside: true
        title: "Open this address?"
        message: "It opens in your web browser."
        confirmText: "Open"
        destructive: false
        onConfirmed: address => view.model.moment.openLink(address)
    }
    DSConfirmSheet {
        id: sourceConfirmation
        objectName: "sourceConfirmation"
        dismissOnPressOutside: true
        title: "Open this page?"
        message: "It opens in your web browser."
        confirmText: "Open"
        destructive: false
        onConfirmed: address => view.model.moment.openSource(address)
    }
}
