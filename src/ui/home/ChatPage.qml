import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrik.Design
import Tavrik.Home

// The chat with the memory: until the first question, the day's strip and
// suggested questions; then the conversation, newest at the bottom, which
// follows every change of the turns. The composer takes the next question
// and says which model answers and whether the question leaves the computer.
// Everything shown lives in the home model; the page keeps only focus and
// hover.
Rectangle {
    id: page
    required property ChatPageModel chat
    property var suggestions: ["What did I work on today?", "Summarize my last meeting", "Which links did I open yesterday?",
        "What was I doing an hour ago?"]
    readonly property var stretchSuggestions: ["What did I do in this stretch?", "Summarize this part of my day",
        "What was I reading here?"]
    readonly property var home: chat.home
    readonly property bool hasTurns: chat.turns.count > 0
    readonly property bool canSend: home.draft.length > 0 && !chat.lastPending

    color: DS.background

    function cameOnScreen() {
        chat.refresh()
        questionField.forceActiveFocus()
        home.loadSlots()
    }
    Component.onCompleted: cameOnScreen()
    onVisibleChanged: if (visible) cameOnScreen()

    // The bottom of the last turn at the bottom of the view, sprung. A turn's
    // height settles only when its view is laid out, after the change, so
    // the list keeps following its growth until the user scrolls.
    property bool following: false
    function followConversation() {
        following = true
        scrollToEnd()
    }
    function scrollToEnd() {
        if (conversation.count === 0)
            return
        const from = conversation.contentY
        follow.stop()
        conversation.positionViewAtEnd()
        const to = conversation.contentY
        if (Math.abs(to - from) < 0.5)
            return
        conversation.contentY = from
        follow.from = from
        follow.to = to
        follow.start()
    }
    Connections {
        target: page.home
        function onTurnsChanged() { Qt.callLater(page.followConversation) }
        function onDraftChanged() {
            if (questionField.text !== page.home.draft)
                questionField.text = page.home.draft
        }
    }
    NumberAnimation {
        id: follow
        target: conversation
        property: "contentY"
        duration: DS.springDuration
        easing.type: Easing.OutCubic
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        DSPageHeader {
            Layout.leftMargin: DS.spaceHuge
            Layout.rightMargin: DS.spaceHuge
            Layout.topMargin: DS.spaceHuge
            Layout.bottomMargin: DS.spaceXL
            title: "Chat"
            subtitle: "Tavrik answers from what you saw and heard, with the moments it used."
            DSButton {
                objectName: "newChat"
                visible: page.hasTurns
                enabled: !page.chat.lastPending
                text: "New chat"
                symbol: "square.and.pencil"
                onClicked: page.home.newChat()
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            ScrollView {
                id: emptyState
                objectName: "chatEmptyState"
                anchors.fill: parent
                visible: !page.hasTurns
                contentWidth: availableWidth
                clip: true

                Column {
                    x: 32
                    y: 8
                    width: Math.max(0, Math.min(680, emptyState.availableWidth - 64))
                    bottomPadding: DS.spaceXXXL

                    DayStrip {
                        objectName: "chatDayStrip"
                        visible: page.home.daySlots.length >= 2
                        width: parent.width
                        daySlots: page.home.daySlots
                        day: page.home.slotsDay
                        now: {
                            page.home.daySlots
                            return page.chat.now()
                        }
                        hasRange: page.home.hasRange
                        rangeStart: page.home.rangeStart
                        rangeEnd: page.home.rangeEnd
                        onRangeChosen: (lower, upper) => page.home.setRangeBounds(lower, upper)
                    }
                    Item {
                        visible: page.home.daySlots.length >= 2
                        width: 1
                        height: 24
                    }
                    DSGroupLabel {
                        objectName: "suggestionsLabel"
                        width: parent.width
                        leftPadding: DS.spaceL
                        rightPadding: DS.spaceL
                        bottomPadding: DS.spaceXS
                        text: page.home.hasRange ? "Ask about this stretch" : "Try asking"
                    }
                    Repeater {
                        model: page.home.hasRange ? page.stretchSuggestions : page.suggestions
                        SuggestionRow {
                            objectName: "suggestion"
                            width: parent.width
                            text: modelData
                            onClicked: page.home.askText(modelData)
                        }
                    }
                }
            }

            ListView {
                id: conversation
                objectName: "conversation"
                anchors.fill: parent
                visible: page.hasTurns
                model: page.chat.turns
                spacing: DS.spaceHuge
                topMargin: DS.spaceXXXL
                bottomMargin: DS.spaceXXXL
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                // Views of turns that scroll away serve the turns that come
                // in: making one (eight source buttons and rich text) costs
                // more than a frame.
                reuseItems: true
                ScrollBar.vertical: ScrollBar {
                    onPressedChanged: if (pressed) page.following = false
                }
                onContentHeightChanged: if (page.following) Qt.callLater(page.scrollToEnd)
                onMovementStarted: page.following = false
                delegate: ChatTurnView {
                    chat: page.chat
                    x: 32
                    width: Math.max(0, Math.min(680, conversation.width - 64))
                }
            }
        }

        ColumnLayout {
            objectName: "composer"
            Layout.fillWidth: true
            Layout.maximumWidth: 680
            Layout.leftMargin: DS.spaceHuge
            Layout.rightMargin: DS.spaceHuge
            Layout.topMargin: DS.spaceM
            Layout.bottomMargin: DS.spaceXXXL
            Layout.alignment: Qt.AlignLeft
            spacing: DS.spaceM

            Row {
                objectName: "rangeRow"
                visible: page.home.hasRange
                spacing: DS.spaceXXS
                DSChip {
                    objectName: "rangeChip"
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Asking about " + page.chat.rangeText
                    symbol: "clock"
                    isOn: true
                }
                DSIconButton {
                    objectName: "rangeClear"
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: "xmark"
                    label: "Ask about everything"
                    small: true
                    onClicked: page.home.clearRange()
                }
            }

            Rectangle {
                id: questionBox
                objectName: "questionBox"
                Layout.fillWidth: true
                implicitHeight: Math.max(34, Math.max(fieldScroll.height, sendButton.height) + 8)
                radius: DS.radiusControl
                color: DS.surface
                border.width: 1
                border.color: DS.borderStrong

                ScrollView {
                    id: fieldScroll
                    objectName: "questionScroll"
                    x: 12
                    width: questionBox.width - 12 - 6 - 8 - sendButton.width
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: DS.spaceXS
                    height: Math.min(questionField.implicitHeight,
                                     questionField.topPadding + questionField.bottomPadding + 6 * fontMetrics.lineSpacing)
                    clip: true

                    TextArea {
                        id: questionField
                        objectName: "questionField"
                        text: page.home.draft
                        placeholderText: "Ask about anything you saw or heard\u2026"
                        placeholderTextColor: DS.textTertiary
                        font: DS.font(DS.Reading)
                        color: DS.text
                        wrapMode: TextEdit.Wrap
                        leftPadding: 0
                        rightPadding: 0
                        topPadding: DS.spaceXS
                        bottomPadding: DS.spaceXS
                        background: null
                        onTextChanged: {
                            if (text !== page.home.draft)
                                page.home.draft = text
                        }
                        // Return asks; Shift+Return breaks the line.
                        Keys.onPressed: (event) => {
                            if (event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter)
                                return
                            event.accepted = true
                            if (event.modifiers & Qt.ShiftModifier) {
                                if (selectedText.length > 0)
                                    remove(selectionStart, selectionEnd)
                                insert(cursorPosition, "\n")
                            } else {
                                page.home.askDraft()
                            }
                        }
                    }
                }
                FontMetrics {
                    id: fontMetrics
                    font: questionField.font
                }

                DSButton {
                    id: sendButton
                    objectName: "sendButton"
                    anchors.right: parent.right
                    anchors.rightMargin: DS.spaceS
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: DS.spaceS
                    enabled: page.canSend
                    symbol: page.chat.lastPending ? "ellipsis" : "arrow.up"
                    variant: DSButtonStyle.Primary
                    size: DSButtonStyle.Small
                    readonly property string accessibleName: page.chat.lastPending ? "Answering" : "Ask"
                    Accessible.name: accessibleName
                    ToolTip.visible: hovered
                    ToolTip.delay: 500
                    ToolTip.text: "Ask (\u21B5)"
                    onClicked: page.home.askDraft()
                }

                Rectangle {
                    objectName: "focusRing"
                    anchors.fill: parent
                    anchors.margins: -3
                    radius: 9
                    color: "transparent"
                    border.width: 2
                    border.color: DS.focusRing
                    opacity: questionField.activeFocus ? 1 : 0
                }
            }

            RowLayout {
                objectName: "modelLine"
                Layout.fillWidth: true
                Layout.leftMargin: DS.spaceXS
                Layout.rightMargin: DS.spaceXS
                spacing: DS.spaceS
                DSIcon {
                    objectName: "modelLineSymbol"
                    symbol: page.chat.modelLineSymbol
                    size: 11
                    color: modelLineText.color
                }
                Text {
                    id: modelLineText
                    objectName: "modelLineText"
                    Layout.fillWidth: true
                    text: page.chat.modelLineText
                    font: DS.font(DS.Caption)
                    color: page.chat.modelLineWarning ? DS.warning : DS.textTertiary
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                }
                DSButton {
                    objectName: "modelSettingsButton"
                    visible: page.chat.offersModelSettings
                    text: "Set up a model"
                    variant: DSButtonStyle.Quiet
                    size: DSButtonStyle.Small
                    onClicked: page.chat.openModelSettings()
                }
            }
        }
    }
}
