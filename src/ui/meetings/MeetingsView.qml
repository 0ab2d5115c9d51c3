import QtQuick
import QtQuick.Layouts
import Tavrik.Design
import Tavrik.Meetings

// The meetings window's content (and the home window's meetings section):
// the page header with the recording controls, the list pane (live
// translation, audio memory, import status, recorder failure, the meetings by
// day) and the page of the selected meeting or an empty state. Each place
// that shows it keeps its own view state over the one shared model.
Rectangle {
    id: root
    required property MeetingsViewModel model
    readonly property MeetingsViewState viewState: meetingsState

    color: DS.background
    implicitWidth: 900
    implicitHeight: 620

    MeetingsViewState {
        id: meetingsState
        model: root.model
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: DS.spaceHuge
        anchors.rightMargin: DS.spaceHuge
        anchors.topMargin: DS.spaceHuge
        spacing: DS.spaceXXXL

        DSPageHeader {
            title: "Meetings"
            subtitle: "Transcribed and summarized on this computer, with the audio kept only if you choose."
            HeaderActions {
                model: root.model
                viewState: meetingsState
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            ListPane {
                Layout.preferredWidth: 280
                Layout.maximumWidth: 280
                Layout.minimumWidth: 280
                Layout.fillHeight: true
                Layout.rightMargin: DS.spaceXL
                model: root.model
                viewState: meetingsState
            }
            Rectangle {
                Layout.preferredWidth: 1
                Layout.fillHeight: true
                color: DS.border
            }
            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.leftMargin: DS.spaceXXXL

                DSEmptyState {
                    objectName: "noSelection"
                    visible: !root.model.hasSelection
                    anchors.fill: parent
                    symbol: "waveform"
                    title: meetingsState.hasMeetings ? "No meeting selected" : "No meetings yet"
                    message: meetingsState.hasMeetings ? "Choose a meeting on the left to read its summary and transcript."
                                                       : meetingsState.noMeetingsMessage
                }
                Loader {
                    anchors.fill: parent
                    active: root.model.hasSelection
                    sourceComponent: MeetingPage {
                        model: root.model
                        viewState: meetingsState
                    }
                }
            }
        }
    }

    RenameSheet {
        rename: meetingsState.rename
    }
}
