import QtQuick
import QtQuick.Templates as T
import Tavrik.Design
import Tavrik.Search

// The side panel: search everything kept and ask about a picked stretch.
// The field edits the embedded search's text; questions and answers are the
// timeline model's chat part, the picked stretch the timeline model's own.
Column {
    id: ask
    required property var model
    property var panel: null
    readonly property var search: model.search
    readonly property var chat: model.chat
    readonly property bool canAsk: !chat.asking && search.query.trim().length > 0 && search.modelAvailable
    property alias field: field

    signal closeRequested
    signal linkActivated(string link)

    width: 440

    function submit() {
        if (model.hasSelection || (search.modelAvailable && search.results.count === 0))
            chat.ask(search.query)
        else if (search.selectedID > 0)
            chat.openHit(search.selectedID)
    }

    PanelHeader {
        width: parent.width
        title: ask.model.hasSelection ? ask.model.selectionLabel : "Search and ask"
        panel: ask.panel
        onCloseRequested: ask.closeRequested()
    }
    Flickable {
        id: scroller
        width: parent.width
        height: Math.min(520, Math.max(200, body.implicitHeight))
        contentHeight: body.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: body
            width: scroller.width
            padding: DS.spaceXL
            spacing: DS.spaceXXL

            Repeater {
                id: turns
                model: ask.chat.thread
                Column {
                    id: turn
                    required property string question
                    required property var answer
                    required property bool pending
                    required property var memories
                    required property int index
                    width: body.width - 32
                    spacing: DS.spaceM

                    DSSelectableText {
                        width: parent.width
                        text: turn.question
                        font: DS.font(DS.Headline)
                    }
                    DSSelectableText {
                        objectName: "answer"
                        visible: !turn.pending
                        width: parent.width
                        text: turn.pending ? "" : ask.chat.answerHtml(turn.answer)
                        textFormat: TextEdit.RichText
                        color: DS.textSecondary
                        onLinkActivated: link => ask.linkActivated(link)
                        HoverHandler {
                            cursorShape: parent.hoveredLink ? Qt.PointingHandCursor : Qt.IBeamCursor
                        }
                    }
                    FlowChips {
                        visible: !turn.pending && turn.memories.length > 0
                        width: parent.width
                        items: turn.memories.map((hit, i) => ({
                                    "label": (i + 1) + " · " + hit.appName + " · " + ask.model.shortTime(hit.capturedAt),
                                    "color": DS.tints[DS.tintIndex(hit.bundleID)]
                                }))
                        onActivated: i => ask.chat.openMemory(turn.index, i)
                    }
                    Text {
                        visible: !turn.pending
                        text: ask.search.modelBackendTitle + (ask.search.modelBackendLocal ? " · on this computer" : " · sent to the provider")
                        font: DS.font(DS.Caption)
                        color: ask.search.modelBackendLocal ? DS.textTertiary : DS.warning
                        textFormat: Text.PlainText
                    }
                }
            }
            DSAnswerSkeleton {
                maxWidth: 400
                barHeight: 10
                barWidths: [1.0, 0.86, 0.55].map(share => 400 * share)
                visible: ask.chat.asking
            }
            Column {
                objectName: "results"
                visible: ask.chat.hasQuery && !ask.chat.asking
                width: body.width - 32
                spacing: DS.spaceXXS

                Text {
                    visible: ask.search.area === SearchViewModel.Searching
                    text: "Looking…"
                    font: DS.font(DS.Small)
                    color: DS.textSecondary
                    textFormat: Text.PlainText
                }
                Text {
                    visible: ask.search.area === SearchViewModel.NoResults
                    text: "Nothing like that in memory"
                    font: DS.font(DS.Small)
                    color: DS.textSecondary
                    textFormat: Text.PlainText
                }
                Repeater {
                    model: ask.search.results
                    Column {
                        id: result
                        required property var model
                        required property int index
                        width: parent.width
                        spacing: DS.spaceXXS
                        DSGroupLabel {
                            visible: result.index === 0 || ask.search.results.count > 0 && result.model.section !== ask.search.results.sectionAt(result.index - 1)
                            x: 8
                            topPadding: DS.spaceM
                            width: parent.width - 16
                            text: result.model.section
                        }
                        ResultRow {
                            objectName: "resultRow"
                            width: parent.width
                            bundleID: result.model.bundleID
                            title: result.model.title
                            appName: result.model.appName
                            time: result.model.time
                            snippet: result.model.snippet
                            isSelected: ask.search.selectedID === result.model.hitID
                            onClicked: ask.chat.openHit(result.model.hitID)
                        }
                    }
                }
            }
            Column {
                objectName: "introduction"
                visible: ask.chat.thread.count === 0 && !ask.chat.hasQuery
                width: body.width - 32
                spacing: DS.spaceL

                Text {
                    width: parent.width
                    text: ask.model.hasSelection ? "Ask anything about this stretch: what was I doing, what did that email say, what did we decide."
                                                 : "Type to search everything you saw or heard. Drag on the timeline to pick a stretch, then ask about it."
                    font: DS.font(DS.Small)
                    color: DS.textSecondary
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                }
                Column {
                    visible: ask.search.recentQuestionTexts.length > 0
                    spacing: DS.spaceS
                    DSGroupLabel {
                        text: "Recent questions"
                    }
                    Repeater {
                        model: ask.search.recentQuestionTexts.slice(0, 4)
                        DSChip {
                            required property string modelData
                            text: modelData
                            symbol: "clock.arrow.circlepath"
                            HoverHandler {
                                id: questionHover
                            }
                            T.ToolTip.text: modelData
                            T.ToolTip.visible: questionHover.hovered
                            T.ToolTip.delay: 600
                            TapHandler {
                                onTapped: ask.chat.ask(parent.modelData)
                            }
                        }
                    }
                }
            }
        }
        // A new turn scrolls the thread to its end.
        onContentHeightChanged: if (turns.count > 0 && ask.chat.thread.count > 0) contentY = Math.max(0, contentHeight - height)
    }
    Item {
        width: parent.width
        height: input.implicitHeight + 24
        DSDivider {
            width: parent.width
        }
        Column {
            id: input
            x: 12
            y: 12
            width: parent.width - 24
            spacing: DS.spaceM

            Row {
                width: parent.width
                spacing: DS.spaceM
                TavrikField {
                    id: field
                    objectName: "askField"
                    width: parent.width - askButton.width - 8
                    anchors.verticalCenter: parent.verticalCenter
                    text: ask.search.query
                    placeholderText: ask.model.hasSelection ? "Ask about this stretch…" : "Search, or ask about a stretch…"
                    onTextEdited: ask.search.query = text
                    onAccepted: ask.submit()
                }
                DSIconButton {
                    id: askButton
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: ask.chat.asking ? "stop.fill" : "arrow.up"
                    label: ask.search.modelAvailable ? "Ask (↵)" : ask.search.modelMenu.notReadyLine
                    isOn: ask.canAsk
                    enabled: ask.canAsk
                    onClicked: ask.chat.ask(ask.search.query)
                }
            }
            Row {
                width: parent.width
                spacing: DS.spaceXS
                DSButton {
                    visible: ask.model.hasSelection
                    variant: DSButtonStyle.Quiet
                    size: DSButtonStyle.Small
                    text: "Clear range"
                    onClicked: ask.model.clearSelection()
                }
                DSButton {
                    // Shown only where a skill builder is installed.
                    visible: ask.model.hasSelection && ask.chat.canBuildSkills
                    variant: DSButtonStyle.Quiet
                    size: DSButtonStyle.Small
                    text: ask.chat.buildingSkill ? "Writing skill…" : ask.chat.lastSkillName.length > 0 ? "Skill saved: " + ask.chat.lastSkillName : "Turn into a skill"
                    enabled: !ask.chat.buildingSkill && ask.search.modelAvailable
                    T.ToolTip.text: "Write a reusable how-to from this stretch (Settings → Automation → Skills)"
                    T.ToolTip.visible: hovered
                    T.ToolTip.delay: 600
                    onClicked: ask.chat.buildSkill()
                }
                DSButton {
                    visible: ask.chat.thread.count > 0
                    variant: DSButtonStyle.Quiet
                    size: DSButtonStyle.Small
                    text: "Clear chat"
                    onClicked: ask.chat.clearThread()
                }
            }
            // The answer model as every other screen names it, and the way to it.
            Row {
                visible: !ask.search.modelAvailable
                anchors.right: parent.right
                spacing: DS.spaceS
                Text {
                    objectName: "askModelLine"
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, input.width - (setUpModel.visible ? setUpModel.width + DS.spaceS : 0))
                    text: ask.search.modelMenu.notReadyLine
                    font: DS.font(DS.Caption)
                    color: DS.textTertiary
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                }
                DSButton {
                    id: setUpModel
                    objectName: "askModelSettingsButton"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: ask.search.modelMenu.canOpenSettings
                    text: "Set up a model"
                    variant: DSButtonStyle.Quiet
                    size: DSButtonStyle.Small
                    onClicked: ask.search.modelMenu.openSettings()
                }
            }
        }
    }
}
