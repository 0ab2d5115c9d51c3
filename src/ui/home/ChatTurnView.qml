import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrik.Design
import Tavrik.Home

// One question of the chat and what came of it: the placeholder while the
// answer is written; then the answer, its numbered sources, Copy with the
// question's time, the drafting row and the proposed actions. The roles come
// from the turns model; the view keeps no state of its own.
ColumnLayout {
    id: turnView
    property var chat
    required property int index
    required property string turnId
    required property string question
    required property bool hasWindow
    required property string windowText
    required property bool pending
    required property bool answered
    required property string answerHtml
    required property string timeText
    required property var sources
    required property bool proposing
    required property var actions

    spacing: DS.spaceL

    // The list hands this view to another turn as turns scroll by: nothing
    // of the last one's may stay.
    // Its cards are made again for the next turn (folding and the alert
    // belong to one card).
    property bool pooled: false
    ListView.onPooled: pooled = true
    ListView.onReused: {
        pooled = false
        questionText.deselect()
        answerText.deselect()
    }

    ColumnLayout {
        Layout.fillWidth: true
        spacing: DS.spaceS
        DSChip {
            objectName: "turnWindow"
            visible: turnView.hasWindow
            text: turnView.windowText
            symbol: "clock"
        }
        DSSelectableText {
            id: questionText
            objectName: "turnQuestion"
            Layout.fillWidth: true
            text: turnView.question
            font: DS.font(DS.Headline)
        }
    }

    // The rarely shown parts are made only while shown: a long chat makes
    // a view for every turn that scrolls by.
    Loader {
        active: turnView.pending
        visible: active
        Layout.fillWidth: true
        Layout.maximumWidth: 680
        sourceComponent: DSAnswerSkeleton {
            objectName: "turnSkeleton"
            label: "Looking through your memory"
        }
    }

    ColumnLayout {
        objectName: "turnAnswer"
        visible: !turnView.pending && turnView.answered
        Layout.fillWidth: true
        spacing: DS.spaceL

        DSSelectableText {
            id: answerText
            objectName: "turnAnswerText"
            Layout.fillWidth: true
            Layout.maximumWidth: 680
            // Four points between lines, in the only way rich text takes it.
            text: "<div style=\"line-height: " + (DS.font(DS.Reading).pixelSize + 4 + 4) + "px\">" + turnView.answerHtml + "</div>"
            textFormat: TextEdit.RichText
            // Only web addresses open; the address shows while hovered.
            onLinkActivated: (link) => {
                if (turnView.chat.isOpenableLink(link))
                    turnView.chat.openLink(link)
            }
            ToolTip.visible: hoveredLink.length > 0
            ToolTip.text: hoveredLink
            ToolTip.delay: 500
            HoverHandler {
                cursorShape: answerText.hoveredLink.length > 0 ? Qt.PointingHandCursor : Qt.IBeamCursor
            }
        }

        // Sources wrap onto more lines rather than run out of sight.
        Flow {
            id: sourcesStrip
            objectName: "turnSources"
            visible: turnView.sources.length > 0
            Layout.fillWidth: true
            spacing: DS.spaceS
            Repeater {
                model: turnView.sources.length
                SourceButton {
                    objectName: "turnSource"
                    readonly property var source: turnView.sources[model.index]
                    index: model.index + 1
                    chipText: source ? source.chipText : ""
                    accessibleLabel: source ? source.accessibleLabel : ""
                    bundleID: source ? source.bundleID : ""
                    onClicked: turnView.chat.openSource(turnView.index, model.index)
                }
            }
        }

        Row {
            Layout.leftMargin: -8
            spacing: DS.spaceXS
            DSButton {
                objectName: "turnCopy"
                anchors.verticalCenter: parent.verticalCenter
                text: "Copy"
                symbol: "doc.on.doc"
                variant: DSButtonStyle.Quiet
                size: DSButtonStyle.Small
                onClicked: turnView.chat.copyAnswer(turnView.index)
            }
            Text {
                objectName: "turnTime"
                anchors.verticalCenter: parent.verticalCenter
                leftPadding: DS.spaceXS
                text: turnView.timeText
                font: DS.font(DS.Caption)
                color: DS.textTertiary
                textFormat: Text.PlainText
            }
        }

        Loader {
            active: turnView.proposing
            visible: active
            sourceComponent: Row {
                objectName: "turnDrafting"
                spacing: DS.spaceM
                BusyIndicator {
                    anchors.verticalCenter: parent.verticalCenter
                    running: true
                    width: 16
                    height: 16
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Drafting actions\u2026"
                    font: DS.font(DS.Small)
                    color: DS.textSecondary
                    textFormat: Text.PlainText
                }
            }
        }

        Loader {
            active: turnView.actions.length > 0 && !turnView.pooled
            visible: active
            Layout.fillWidth: true
            Layout.topMargin: DS.spaceXS
            sourceComponent: ColumnLayout {
                objectName: "turnActions"
                spacing: DS.spaceM
                DSGroupLabel {
                    text: "Suggested actions \u00B7 nothing is sent until you press Send"
                }
                Repeater {
                    // By count, so an edit keeps the cards (and their focus).
                    model: turnView.actions.length
                    ChatActionCard {
                        required property int index
                        objectName: "actionCard"
                        Layout.fillWidth: true
                        Layout.maximumWidth: 680
                        chat: turnView.chat
                        turnId: turnView.turnId
                        action: turnView.actions[index]
                    }
                }
            }
        }
    }
}
