import QtQuick
import QtQuick.Controls as C
import QtQuick.Layouts
import QtMultimedia
import Tavrik.Design
import Tavrik.Recorder
import Tavrik.Sharing

// The recorder's result window: the recording with its player, title, copy,
// folder and delete actions and the share panel; or why it failed; or a
// busy indicator while the recorder is still at work. The window sets a
// fresh `model` each time it is shown.
Rectangle {
    id: view
    property RecordingResultModel model

    implicitWidth: 720
    implicitHeight: content.implicitHeight + 2 * DS.spaceXXL + DS.spaceL
    color: DS.background

    // The window grows with the view up to its monitor's free height; past
    // that (an upload's invitations on a small screen) the view scrolls.
    Flickable {
        id: scroller
        anchors.fill: parent
        contentWidth: width
        contentHeight: view.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        C.ScrollBar.vertical: C.ScrollBar {
        }

        ColumnLayout {
            id: content
            x: DS.spaceXXL
            y: DS.spaceXXL + DS.spaceL
            width: view.width - 2 * DS.spaceXXL
            spacing: DS.spaceML

            DSEmptyState {
                objectName: "failedState"
                visible: view.model !== null && view.model.state === RecordingResultModel.Failed
                Layout.fillWidth: true
                symbol: "exclamationmark.triangle"
                title: "The recording did not work"
                message: view.model ? view.model.failure : ""
                DSButton {
                    objectName: "closeButton"
                    text: "Close"
                    variant: DSButtonStyle.Secondary
                    size: DSButtonStyle.Regular
                    onClicked: view.model.close()
                }
            }

            C.ProgressBar {
                objectName: "busyIndicator"
                visible: view.model === null || view.model.state === RecordingResultModel.Busy
                Layout.fillWidth: true
                indeterminate: true
            }

            Loader {
                objectName: "donePart"
                active: view.model !== null && view.model.state === RecordingResultModel.Done
                visible: active
                Layout.fillWidth: true
                sourceComponent: ColumnLayout {
                    spacing: DS.spaceML

                    // 16:9 at the content width.
                    Rectangle {
                        objectName: "player"
                        visible: view.model.source.toString().length > 0
                        Layout.fillWidth: true
                        Layout.preferredHeight: width * 9 / 16
                        radius: DS.radiusCard
                        color: "black"
                        clip: true

                        MediaPlayer {
                            id: player

                            objectName: "mediaPlayer"
                            source: view.model.source
                            videoOutput: video
                            audioOutput: view.model.soundAvailable ? sound.item : null
                            onPlaybackStateChanged: view.model.setPlaying(playbackState === MediaPlayer.PlayingState)
                            // Paused on the first picture rather than a black box.
                            onMediaStatusChanged: {
                                if (mediaStatus === MediaPlayer.LoadedMedia && playbackState === MediaPlayer.StoppedState)
                                    pause();
                            }
                        }
                        // Made only where a sound server can take it.
                        Loader {
                            id: sound

                            active: view.model.soundAvailable
                            sourceComponent: AudioOutput {}
                        }
                        VideoOutput {
                            id: video
                            anchors.fill: parent
                            anchors.bottomMargin: controls.height
                        }
                        RowLayout {
                            id: controls
                            anchors.left: parent.left
                            anchors.right: parent.right
                            anchors.bottom: parent.bottom
                            anchors.margins: DS.spaceS
                            height: 28
                            spacing: DS.spaceS

                            DSIconButton {
                                objectName: "playButton"
                                symbol: player.playbackState === MediaPlayer.PlayingState ? "pause.fill" : "play.fill"
                                label: player.playbackState === MediaPlayer.PlayingState ? "Pause" : "Play"
                                onClicked: player.playbackState === MediaPlayer.PlayingState ? player.pause() : player.play()
                            }
                            DSSlider {
                                objectName: "positionSlider"
                                Layout.fillWidth: true
                                from: 0
                                to: Math.max(1, player.duration)
                                value: player.position
                                enabled: player.seekable
                                onMoved: player.position = value
                            }
                        }
                    }

                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: DS.spaceS

                        TavrikField {
                            objectName: "titleField"
                            Layout.fillWidth: true
                            placeholderText: "Title"
                            text: view.model.title
                            onTextEdited: view.model.title = text
                            onAccepted: view.model.submitTitle()
                        }
                        Text {
                            objectName: "infoText"
                            text: view.model.infoText
                            font.family: DS.font(DS.Caption).family
                            font.pixelSize: 11
                            font.weight: Font.Medium
                            // monospaced digits where the font has them
                            Component.onCompleted: font.features = {
                                "tnum": 1
                            }
                            color: DS.textTertiary
                            textFormat: Text.PlainText
                        }
                    }

                    DSNotice {
                        objectName: "copyProblem"
                        visible: view.model.problem.length > 0
                        Layout.fillWidth: true
                        tone: DSNotice.Danger
                        title: "The copy was not saved."
                        message: view.model.problem
                    }

                    RowLayout {
                        Layout.fillWidth: true
                        spacing: DS.spaceM

                        DSButton {
                            objectName: "saveCopyButton"
                            visible: view.model.canSaveCopy
                            text: "Save as…"
                            symbol: "square.and.arrow.down"
                            variant: DSButtonStyle.Secondary
                            size: DSButtonStyle.Small
                            onClicked: view.model.saveCopy()
                        }
                        DSButton {
                            objectName: "revealButton"
                            visible: view.model.canReveal
                            text: "Show in Folder"
                            symbol: "folder"
                            variant: DSButtonStyle.Quiet
                            size: DSButtonStyle.Small
                            onClicked: view.model.reveal()
                        }
                        Item {
                            Layout.fillWidth: true
                        }
                        DSButton {
                            objectName: "deleteButton"
                            text: "Delete"
                            symbol: "trash"
                            variant: DSButtonStyle.Danger
                            size: DSButtonStyle.Small
                            onClicked: view.model.confirmDelete = true
                        }
                    }

                    DSDivider {
                        visible: view.model.sharePanel !== null
                        Layout.topMargin: DS.spaceXS
                        Layout.bottomMargin: DS.spaceXS
                    }

                    Loader {
                        Layout.fillWidth: true
                        active: view.model.sharePanel !== null
                        visible: active
                        sourceComponent: LibraryShareView {
                            model: view.model.sharePanel
                        }
                    }
                }
            }
        }
    }

    DSConfirmSheet {
        objectName: "deleteConfirm"
        shown: view.model !== null && view.model.confirmDelete
        title: "Delete this recording?"
        message: view.model ? view.model.deleteMessage : ""
        confirmText: "Delete"
        destructive: true
        onConfirmed: view.model.deleteRecording()
        onDismissed: if (view.model)
            view.model.confirmDelete = false
    }
}
