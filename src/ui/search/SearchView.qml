import QtQuick
import QtQuick.Controls as C
import QtQuick.Layouts
import QtQuick.Templates as T
import Tavrik.Design
import Tavrik.Search

// The search panel's whole content: the field with its ask button, the
// period, app and model filters, the results by day beside the preview (or
// the answer above them), and the key hints with the counts. Every state
// comes from the view model; the keys are the panel window's.
Item {
    id: searchView
    required property SearchViewModel model

    implicitWidth: 900
    implicitHeight: 680
    // Rounded with room around it only on a see-through window; the window
    // says which it has (a plain X11 desktop shows clear corners black).
    property bool rounded: true

    function focusField() {
        field.forceActiveFocus()
    }
    // A suggested question goes into the field and is asked.
    function ask(question) {
        model.query = question
        model.askText(question)
    }

    Component.onCompleted: focusField()
    Connections {
        target: searchView.model
        function onFocusTokenChanged() {
            searchView.focusField()
        }
        function onSelectedIDChanged() {
            results.scrollToSelection()
        }
    }

    DSCard {
        anchors.fill: parent
        anchors.margins: searchView.rounded ? DS.spaceS : 0
        cornerRadius: searchView.rounded ? 20 : 0

        ColumnLayout {
            width: parent.width
            height: parent.height
            spacing: 0

            // The field row.
            RowLayout {
                Layout.fillWidth: true
                Layout.preferredHeight: 52
                Layout.leftMargin: DS.spaceXL
                Layout.rightMargin: DS.spaceXL
                spacing: DS.spaceL

                Item {
                    Layout.preferredWidth: 20
                    Layout.preferredHeight: 20
                    readonly property bool busy: searchView.model.busy

                    DSIcon {
                        visible: !parent.busy
                        anchors.centerIn: parent
                        symbol: "magnifyingglass"
                        size: 18
                        color: DS.textTertiary
                    }
                    DSSpinner {
                        objectName: "statusSpinner"
                        dotSize: 3
                        orbit: 6
                        visible: parent.busy
                        anchors.centerIn: parent
                    }
                }
                TextInput {
                    id: field
                    objectName: "searchField"
                    Layout.fillWidth: true
                    text: searchView.model.query
                    onTextEdited: searchView.model.query = text
                    font: Qt.font({
                        "family": DS.font(DS.Body).family,
                        "pixelSize": 17,
                        "weight": Font.Normal
                    })
                    color: DS.text
                    selectionColor: DS.accentSoft
                    selectedTextColor: DS.text
                    selectByMouse: true
                    clip: true
                    Accessible.role: Accessible.EditableText
                    Accessible.name: "Search your memory, or ask a question"

                    Text {
                        visible: field.text.length === 0 && !field.preeditText
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Search your memory, or ask a question"
                        font: field.font
                        color: DS.textTertiary
                        textFormat: Text.PlainText
                    }
                }
                DSIconButton {
                    objectName: "clearButton"
                    visible: searchView.model.query.length > 0
                    symbol: "xmark.circle.fill"
                    label: "Clear"
                    small: true
                    onClicked: searchView.model.query = ""
                }
                VoiceButton {
                    voice: searchView.model.voice
                    Layout.preferredWidth: 28
                    Layout.preferredHeight: 28
                }
                KeyedButton {
                    objectName: "askButton"
                    visible: searchView.model.modelMenu.available && searchView.model.query.length > 0
                    enabled: !searchView.model.answer.answering
                    text: "Ask"
                    keys: ["Alt", "↵"]
                    variant: DSButtonStyle.Secondary
                    size: DSButtonStyle.Small
                    tooltip: "Ask Tavrik about this, answered from your memories"
                    onClicked: searchView.model.ask()
                }
            }

            // What went wrong with the last dictation.
            Text {
                objectName: "voiceProblem"
                visible: searchView.model.voice.problem.length > 0
                Layout.fillWidth: true
                Layout.leftMargin: DS.spaceXXL
                Layout.rightMargin: DS.spaceXXL
                Layout.bottomMargin: DS.spaceM
                text: searchView.model.voice.problem
                font: DS.font(DS.Small)
                color: DS.textSecondary
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
            }

            // A sentence about an action that did not go through.
            Text {
                objectName: "notice"
                visible: searchView.model.actions.notice.length > 0
                Layout.fillWidth: true
                Layout.leftMargin: DS.spaceXXL
                Layout.rightMargin: DS.spaceXXL
                Layout.bottomMargin: DS.spaceM
                text: searchView.model.actions.notice
                font: DS.font(DS.Small)
                color: DS.textSecondary
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
            }

            DSDivider {}

            // The filter row.
            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: DS.spaceXL
                Layout.rightMargin: DS.spaceXL
                Layout.topMargin: DS.spaceM
                Layout.bottomMargin: DS.spaceM
                spacing: DS.spaceM

                SegmentPicker {
                    items: [{
                            "value": "today",
                            "title": "Today"
                        }, {
                            "value": "week",
                            "title": "7 days"
                        }, {
                            "value": "month",
                            "title": "30 days"
                        }, {
                            "value": "all",
                            "title": "All"
                        }]
                    selection: searchView.model.filters.range
                    onSelect: value => searchView.model.filters.range = value
                }
                QuietMenuButton {
                    objectName: "appMenu"
                    readonly property bool filtered: searchView.model.filters.appFilter.length > 0
                    text: filtered ? searchView.model.filters.appFilterName : "All apps"
                    textColor: filtered ? DS.accentText : DS.textSecondary
                    picture: filtered ? PreviewImages.appIcon(searchView.model.filters.appFilter) : ""
                    symbol: "square.grid.2x2"
                    tooltip: "Only what you saw in one app"
                    menu: C.Menu {
                        id: appMenu
                        C.MenuItem {
                            text: "All apps"
                            onTriggered: searchView.model.filters.appFilter = ""
                        }
                        C.MenuSeparator {}
                        Instantiator {
                            model: searchView.model.filters.apps
                            delegate: C.MenuItem {
                                required property string appName
                                required property string bundleID
                                text: appName
                                icon.source: PreviewImages.appIcon(bundleID)
                                onTriggered: searchView.model.filters.appFilter = bundleID
                            }
                            onObjectAdded: (index, item) => appMenu.insertItem(index + 2, item)
                            onObjectRemoved: (index, item) => appMenu.removeItem(item)
                        }
                    }
                }
                Item {
                    objectName: "frontAppChip"
                    visible: searchView.model.filters.frontAppName.length > 0
                    implicitWidth: frontChip.implicitWidth
                    implicitHeight: frontChip.implicitHeight
                    T.ToolTip.text: "Only what you saw in the app that was in front when you opened Tavrik"
                    T.ToolTip.visible: frontArea.containsMouse
                    T.ToolTip.delay: 600

                    DSChip {
                        id: frontChip
                        text: "In " + searchView.model.filters.frontAppName
                        color: DS.tints[DS.tintIndex(searchView.model.filters.frontAppBundleID)]
                        isOn: searchView.model.filters.frontAppOnly
                    }
                    MouseArea {
                        id: frontArea
                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: searchView.model.filters.toggleFrontAppFilter()
                    }
                }
                Item {
                    Layout.fillWidth: true
                }
                ModelMenuButton {
                    objectName: "modelMenu"
                    modelMenu: searchView.model.modelMenu
                }
            }

            DSDivider {}

            // The result area.
            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true

                DSEmptyState {
                    objectName: "failedState"
                    visible: searchView.model.area === SearchViewModel.Failed
                    x: 24
                    width: parent.width - 48
                    symbol: "lock.trianglebadge.exclamationmark"
                    title: "Tavrik's memory is not open."
                    message: "Searching works again once storage is unlocked."
                }
                DSEmptyState {
                    objectName: "noResultsState"
                    visible: searchView.model.area === SearchViewModel.NoResults
                    x: 24
                    width: parent.width - 48
                    symbol: "magnifyingglass"
                    title: "Nothing like that in your memory"
                    message: "Try fewer words, another spelling, or widen the date range."

                    KeyedButton {
                        visible: searchView.model.modelMenu.available
                        text: "Ask Tavrik anyway"
                        keys: ["Alt", "↵"]
                        variant: DSButtonStyle.Secondary
                        size: DSButtonStyle.Regular
                        onClicked: searchView.model.ask()
                    }
                }
                Column {
                    objectName: "searchingState"
                    visible: searchView.model.area === SearchViewModel.Searching
                    anchors.centerIn: parent
                    spacing: DS.spaceM

                    DSSpinner {
                        dotSize: 3
                        orbit: 6
                        anchors.horizontalCenter: parent.horizontalCenter
                    }
                    Text {
                        text: "Looking…"
                        font: DS.font(DS.Body)
                        color: DS.textSecondary
                        textFormat: Text.PlainText
                    }
                }
                DSEmptyState {
                    objectName: "emptyState"
                    visible: searchView.model.area === SearchViewModel.Empty
                    x: 24
                    width: parent.width - 48
                    symbol: "magnifyingglass"
                    title: "Nothing remembered yet"
                    message: searchView.model.emptyMessage
                }

                ColumnLayout {
                    objectName: "mainContent"
                    visible: searchView.model.area === SearchViewModel.Main
                    anchors.fill: parent
                    spacing: 0

                    AnswerBlock {
                        objectName: "answerBlock"
                        visible: searchView.model.answer.shown
                        answer: searchView.model.answer
                        Layout.fillWidth: true
                        Layout.leftMargin: DS.spaceXXL
                        Layout.rightMargin: DS.spaceXXL
                        Layout.topMargin: DS.spaceXL
                        Layout.bottomMargin: DS.spaceXL
                    }
                    DSDivider {
                        visible: searchView.model.answer.shown
                    }
                    Column {
                        objectName: "suggestions"
                        visible: searchView.model.suggestionsShown
                        Layout.fillWidth: true
                        Layout.leftMargin: DS.spaceXL
                        Layout.rightMargin: DS.spaceXL
                        Layout.topMargin: DS.spaceL
                        spacing: DS.spaceS

                        SuggestionRow {
                            width: parent.width
                            label: "Try"
                            symbol: ""
                            questions: searchView.model.history.examples
                            onPicked: question => searchView.ask(question)
                        }
                        SuggestionRow {
                            width: parent.width
                            label: "Recent"
                            symbol: "clock.arrow.circlepath"
                            questions: searchView.model.history.recentQuestions
                            onPicked: question => searchView.ask(question)
                            onCleared: searchView.model.history.clearAskHistory()
                        }
                    }

                    RowLayout {
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        spacing: 0

                        ListView {
                            id: results
                            objectName: "results"
                            Layout.fillWidth: true
                            Layout.fillHeight: true
                            clip: true
                            model: searchView.model.results
                            bottomMargin: DS.spaceM
                            boundsBehavior: Flickable.StopAtBounds
                            reuseItems: true
                            section.property: "section"
                            section.criteria: ViewSection.FullString
                            section.labelPositioning: ViewSection.InlineLabels | ViewSection.CurrentLabelAtStart
                            section.delegate: Rectangle {
                                required property string section
                                width: ListView.view.width
                                height: header.implicitHeight + 16
                                color: DS.surface
                                z: 2

                                DSGroupLabel {
                                    id: header
                                    x: 16
                                    y: 12
                                    width: parent.width - 32
                                    text: parent.section
                                }
                            }
                            delegate: Item {
                                required property var model
                                required property int index
                                width: ListView.view.width
                                height: row.height

                                SearchResultRow {
                                    id: row
                                    x: 8
                                    width: parent.width - 16
                                    bundleID: model.bundleID
                                    appName: model.appName
                                    title: model.title
                                    time: model.time
                                    snippet: model.snippet
                                    note: model.note
                                    copied: model.copied
                                    pinned: model.pinned
                                    related: model.related
                                    selected: model.hitID === searchView.model.selectedID
                                    onClicked: searchView.model.select(model.hitID)
                                    onDoubleClicked: searchView.model.actions.reveal()
                                }
                            }

                            NumberAnimation {
                                id: scrolling
                                target: results
                                property: "contentY"
                                duration: DS.quickDuration
                                easing.type: Easing.OutCubic
                            }
                            // Centres the selected row; clearing the selection does not scroll.
                            function scrollToSelection() {
                                const row = searchView.model.selectedRow
                                if (row < 0 || !visible)
                                    return
                                const from = contentY
                                positionViewAtIndex(row, ListView.Center)
                                const to = contentY
                                contentY = from
                                scrolling.stop()
                                scrolling.from = from
                                scrolling.to = to
                                scrolling.start()
                            }
                        }
                        Rectangle {
                            Layout.preferredWidth: 1
                            Layout.fillHeight: true
                            color: DS.border
                        }
                        PreviewPane {
                            objectName: "previewPane"
                            preview: searchView.model.preview
                            Layout.preferredWidth: 290
                            Layout.fillHeight: true
                        }
                    }
                }
            }

            DSDivider {}

            // The bottom bar.
            RowLayout {
                Layout.fillWidth: true
                Layout.preferredHeight: 36
                Layout.leftMargin: DS.spaceXL
                Layout.rightMargin: DS.spaceXL
                spacing: DS.spaceXL

                component Hint: Row {
                    property var keys
                    property string word
                    spacing: DS.spaceS

                    DSKeys {
                        anchors.verticalCenter: parent.verticalCenter
                        keys: parent.keys
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: parent.word
                        font: DS.font(DS.Caption)
                        color: DS.textTertiary
                        textFormat: Text.PlainText
                    }
                }

                Hint {
                    keys: ["↑↓"]
                    word: "Select"
                }
                Hint {
                    keys: ["↵"]
                    word: "Open"
                }
                // Alt+Return asks only while a model can answer; otherwise
                // the bar says so and leads to where a model is set up.
                Hint {
                    objectName: "askHint"
                    visible: searchView.model.modelMenu.available
                    keys: ["Alt", "↵"]
                    word: "Ask"
                }
                Row {
                    objectName: "noModelLine"
                    visible: !searchView.model.modelMenu.available
                    spacing: DS.spaceS

                    Text {
                        objectName: "noModelText"
                        anchors.verticalCenter: parent.verticalCenter
                        text: searchView.model.modelMenu.unavailableText
                        font: DS.font(DS.Caption)
                        color: DS.textSecondary
                        textFormat: Text.PlainText
                    }
                    DSButton {
                        objectName: "noModelButton"
                        anchors.verticalCenter: parent.verticalCenter
                        visible: searchView.model.modelMenu.canOpenSettings
                        text: "Settings → Models"
                        variant: DSButtonStyle.Quiet
                        size: DSButtonStyle.Small
                        onClicked: searchView.model.modelMenu.openSettings()
                    }
                }
                Hint {
                    keys: ["esc"]
                    word: "Close"
                }
                Item {
                    Layout.fillWidth: true
                }
                Row {
                    objectName: "statistics"
                    spacing: DS.spaceL

                    Text {
                        objectName: "resultCount"
                        visible: text.length > 0
                        text: searchView.model.resultCountText
                        font: DS.font(DS.Caption)
                        color: DS.textTertiary
                        textFormat: Text.PlainText
                    }
                    Text {
                        visible: text.length > 0
                        text: searchView.model.history.memoryText
                        font: DS.font(DS.Caption)
                        color: DS.textTertiary
                        textFormat: Text.PlainText
                    }
                }
            }
        }
    }
}
