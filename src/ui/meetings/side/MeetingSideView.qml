// The content of the live meeting side panel: the header with the status,
// the elapsed time and the panel's buttons; below it, unless folded, the
// detected-call card or the meeting's tabs (transcript, notes, questions),
// and the footer with the two language menus and "Open in Tavrik". What it
// shows comes from the model; it keeps only the question being typed.
import QtQuick
import QtQuick.Layouts
import Tavrik.Design
import Tavrik.Meetings.Side

Rectangle {
    id: root

    required property MeetingSideModel model
    property string question

    radius: 20
    color: DS.surface
    border.width: 0.5
    border.color: DS.border
    clip: true

    // One translation menu for the call card's button and the footer's.
    SideLanguageMenu {
        id: translationMenu
        model: root.model
        noneText: "Don't translate"
        onChosen: code => root.model.chooseLanguage(code)
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        SideHeader {
            model: root.model
            Layout.fillWidth: true
            Layout.leftMargin: DS.spaceXL
            Layout.rightMargin: DS.spaceXL
            Layout.topMargin: DS.spaceXL
            Layout.bottomMargin: DS.spaceL
        }

        DSDivider {
            visible: !root.model.collapsed
        }

        Item {
            objectName: "body"
            visible: !root.model.collapsed
            Layout.fillWidth: true
            Layout.fillHeight: true

            SideCallCard {
                visible: root.model.shownTab === MeetingSideModel.Card
                anchors.fill: parent
                anchors.margins: DS.spaceXL
                model: root.model
                translationMenu: translationMenu
            }

            // The meeting area: the tab picker, then one tab.
            ColumnLayout {
                visible: root.model.shownTab !== MeetingSideModel.Card
                anchors.fill: parent
                spacing: 0

                RowLayout {
                    visible: root.model.showsTabs
                    Layout.fillWidth: true
                    Layout.leftMargin: DS.spaceXL
                    Layout.rightMargin: DS.spaceXL
                    Layout.topMargin: DS.spaceL
                    SegmentPicker {
                        objectName: "tabPicker"
                        items: [
                            {
                                "value": MeetingSideModel.Transcript,
                                "title": "Transcript"
                            },
                            {
                                "value": MeetingSideModel.Notes,
                                "title": "Notes"
                            },
                            {
                                "value": MeetingSideModel.Ask,
                                "title": "Ask"
                            }
                        ]
                        selection: root.model.tab
                        onSelect: value => root.model.selectTab(value)
                    }
                    Item {
                        Layout.fillWidth: true
                    }
                }

                SideTranscriptTab {
                    visible: root.model.shownTab === MeetingSideModel.Transcript
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    side: root.model
                }
                SideNotesTab {
                    visible: root.model.shownTab === MeetingSideModel.Notes
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.margins: DS.spaceXL
                    model: root.model
                }
                SideAskTab {
                    visible: root.model.shownTab === MeetingSideModel.Ask
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.margins: DS.spaceXL
                    model: root.model
                    question: root.question
                    onQuestionEdited: text => root.question = text
                }
            }
        }

        DSDivider {
            visible: !root.model.collapsed
        }

        SideFooter {
            visible: !root.model.collapsed
            Layout.fillWidth: true
            Layout.leftMargin: DS.spaceL
            Layout.rightMargin: DS.spaceL
            Layout.topMargin: DS.spaceM
            Layout.bottomMargin: DS.spaceM
            model: root.model
            translationMenu: translationMenu
        }
    }
}
