import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrik.Design
import Tavrik.MenuBar
import Tavrik.Meetings.Side

// The status popover's content, 280 wide: what Tavrik is doing and how much
// of today it has kept, the warning, the recording switch and pause, a
// detected call, the meeting row, the windows, the newest moments, remember
// this, screen recording and quit.
Rectangle {
    id: root

    required property MenuBarPanelModel model

    implicitWidth: 280
    implicitHeight: column.implicitHeight + DS.spaceS
    color: DS.sidebar

    component Divider: DSDivider {
        Layout.fillWidth: true
        Layout.leftMargin: DS.spaceL
        Layout.rightMargin: DS.spaceL
        Layout.topMargin: DS.spaceXS
        Layout.bottomMargin: DS.spaceXS
    }

    // A button row whose label is a panel row.
    component PanelButton: MenuRow {
        id: button
        property string symbol
        property color tint: DS.textSecondary
        property bool dimmed
        property var keys: []

        contentItem: PanelRowLabel {
            symbol: button.symbol
            tint: button.tint
            title: button.text
            dimmed: button.dimmed
            keys: button.keys
        }
    }

    ColumnLayout {
        id: column

        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        spacing: 0

        // The header, read as one element.
        RowLayout {
            objectName: "statusHeader"
            Layout.fillWidth: true
            Layout.leftMargin: DS.spaceL
            Layout.rightMargin: DS.spaceL
            Layout.topMargin: DS.spaceL
            Layout.bottomMargin: DS.spaceM
            spacing: DS.spaceM
            Accessible.role: Accessible.StaticText
            Accessible.name: root.model.headline + ". " + root.model.message

            // Its centre 4 above the headline's baseline.
            Item {
                Layout.alignment: Qt.AlignTop
                Layout.topMargin: Math.max(0, headline.baselineOffset - 4 - 7)
                implicitWidth: 14
                implicitHeight: 14

                DSRecordingDot {
                    objectName: "recordingDot"
                    anchors.centerIn: parent
                    visible: root.model.capturing
                }
                Rectangle {
                    objectName: "ring"
                    anchors.centerIn: parent
                    visible: !root.model.capturing
                    width: 8
                    height: 8
                    radius: 4
                    color: "transparent"
                    border.width: 1.5
                    border.color: DS.textTertiary
                    Accessible.ignored: true
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: DS.spaceXXS

                Text {
                    id: headline
                    objectName: "headline"
                    Layout.fillWidth: true
                    text: root.model.headline
                    font: DS.font(DS.BodyStrong)
                    color: DS.text
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                    Component.onCompleted: font.features = {
                        "tnum": 1
                    }
                }
                Text {
                    objectName: "message"
                    Layout.fillWidth: true
                    text: root.model.message
                    font: DS.font(DS.Caption)
                    lineHeight: font.pixelSize + 1 + 3
                    lineHeightMode: Text.FixedHeight
                    color: DS.textTertiary
                    wrapMode: Text.Wrap
                    // A failed meeting's reason and the way on need the room;
                    // anything longer ends in an ellipsis, never mid-word.
                    maximumLineCount: 7
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                }
            }
        }

        PanelButton {
            objectName: "warningButton"
            visible: root.model.warning !== MenuBarPanelModel.NoWarning
            readonly property bool storage: root.model.warning === MenuBarPanelModel.StorageWarning
            symbol: storage ? "lock.trianglebadge.exclamationmark" : "eye.trianglebadge.exclamationmark"
            tint: storage ? DS.danger : DS.warning
            text: storage ? "Old memories can't be opened…" : "Let Tavrik see the screen…"
            onClicked: root.model.openWarning()
        }

        // No button: the switch alone takes the click.
        PanelRowLabel {
            Layout.fillWidth: true
            Layout.leftMargin: DS.spaceS
            Layout.rightMargin: DS.spaceS
            symbol: "record.circle"
            title: "Recording"
            trailing: Switch {
                objectName: "recordingSwitch"
                checked: root.model.recordingEnabled
                enabled: root.model.switchEnabled
                Accessible.name: "Recording"
                onToggled: root.model.setRecordingEnabled(checked)
            }
        }

        PanelButton {
            objectName: "pauseButton"
            visible: root.model.pauseShown
            symbol: root.model.pausePending ? "play.circle" : "pause.circle"
            text: root.model.pauseTitle
            onClicked: root.model.togglePause()
        }

        Divider {}

        // A call the detector noticed.
        Rectangle {
            objectName: "suggestionCard"
            visible: root.model.suggestionShown
            Layout.fillWidth: true
            Layout.leftMargin: DS.spaceS
            Layout.rightMargin: DS.spaceS
            Layout.bottomMargin: DS.spaceXS
            implicitHeight: card.implicitHeight + 2 * DS.spaceL
            radius: DS.radiusCard
            color: DS.surface
            border.width: 1
            border.color: DS.border

            ColumnLayout {
                id: card
                anchors.fill: parent
                anchors.margins: DS.spaceL
                spacing: DS.spaceS

                Text {
                    objectName: "suggestionTitle"
                    Layout.fillWidth: true
                    text: root.model.suggestionTitle
                    font: DS.font(DS.BodyStrong)
                    color: DS.text
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                }
                Text {
                    Layout.fillWidth: true
                    text: "The microphone is on. Tavrik can transcribe it on this computer."
                    font: DS.font(DS.Small)
                    color: DS.textSecondary
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: DS.spaceM

                    DSButton {
                        objectName: "recordSuggestion"
                        text: "Record"
                        symbol: "mic.fill"
                        variant: DSButtonStyle.Primary
                        size: DSButtonStyle.Small
                        expands: true
                        onClicked: root.model.acceptSuggestion()
                    }
                    DSButton {
                        objectName: "dismissSuggestion"
                        text: "Not now"
                        variant: DSButtonStyle.Secondary
                        size: DSButtonStyle.Small
                        expands: true
                        onClicked: root.model.dismissSuggestion()
                    }
                }
            }
        }

        // The meeting row: busy while a recording starts or its last words
        // are saved, no button then.
        PanelRowLabel {
            objectName: "meetingBusy"
            visible: root.model.meetingRow === MenuBarPanelModel.Busy
            Layout.fillWidth: true
            Layout.leftMargin: DS.spaceS
            Layout.rightMargin: DS.spaceS
            title: root.model.meetingTitle
            dimmed: true
            mark: DSSpinner {
                anchors.centerIn: parent
                size: 12
            }
        }
        MenuRow {
            id: stopMeeting
            objectName: "meetingButton"
            visible: root.model.meetingRow !== MenuBarPanelModel.Busy
            readonly property bool stops: root.model.meetingRow === MenuBarPanelModel.Stop
            text: root.model.meetingTitle
            onClicked: root.model.meetingAction()

            contentItem: PanelRowLabel {
                symbol: stopMeeting.stops ? "" : "mic"
                title: stopMeeting.text
                mark: DSRecordingDot {
                    anchors.centerIn: parent
                    visible: stopMeeting.stops
                }
                trailing: ElapsedText {
                    objectName: "meetingElapsed"
                    visible: stopMeeting.stops
                    since: root.model.meetingSince
                    active: PipAnimations.active && stopMeeting.stops
                    font: DS.font(DS.Caption)
                    color: DS.textSecondary
                    Component.onCompleted: font.features = {
                        "tnum": 1
                    }
                }
            }
        }

        Divider {}

        PanelButton {
            objectName: "openButton"
            symbol: "macwindow"
            text: "Open Tavrik"
            onClicked: root.model.openWindow(MenuBarPanelModel.Home)
        }
        PanelButton {
            objectName: "askButton"
            symbol: "magnifyingglass"
            text: "Ask"
            keys: root.model.askKeys
            onClicked: root.model.openWindow(MenuBarPanelModel.Search)
        }
        PanelButton {
            objectName: "rewindButton"
            symbol: "clock.arrow.circlepath"
            text: "Rewind"
            keys: root.model.rewindKeys
            onClicked: root.model.openWindow(MenuBarPanelModel.Timeline)
        }

        RecentMoments {
            Layout.fillWidth: true
            model: root.model
        }

        PanelButton {
            objectName: "meetingsButton"
            symbol: "waveform"
            text: "Meetings"
            onClicked: root.model.openWindow(MenuBarPanelModel.Meetings)
        }
        PanelButton {
            objectName: "rememberButton"
            symbol: "note.text.badge.plus"
            text: "Remember this"
            keys: root.model.rememberKeys
            onClicked: root.model.rememberNow()
        }
        PanelButton {
            objectName: "screenButton"
            symbol: "record.circle"
            text: root.model.screenTitle
            keys: root.model.recordScreenKeys
            onClicked: root.model.toggleScreenRecording()
        }
        PanelButton {
            objectName: "settingsButton"
            symbol: "gear"
            text: "Settings"
            onClicked: root.model.openWindow(MenuBarPanelModel.Settings)
        }

        Divider {}

        PanelButton {
            objectName: "quitButton"
            symbol: "power"
            dimmed: true
            text: "Quit Tavrik"
            onClicked: root.model.quit()
        }
    }
}
