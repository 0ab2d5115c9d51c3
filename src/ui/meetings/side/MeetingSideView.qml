// The content of the live meeting side panel: the header with the status,
// the elapsed time and the panel's buttons; below it, unless folded, the
// detected-call card or the meeting's tabs (transcript, notes, questions),
// and the footer with the two language menus and "Open in Tavrik". What it
// shows comes from the model; it keeps only the question being typed.
import QtQuick
import QtQuick.Controls as C
import QtQuick.Layouts
import QtQuick.Templates as T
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

    function textFont(size, weight) {
        return Qt.font({
            "family": DS.font(DS.Body).family,
            "pixelSize": size,
            "weight": weight
        });
    }

    // Both language menus, in the footer and on the detected-call card.
    C.Menu {
        id: spokenMenu
        C.MenuItem {
            text: "Detect automatically"
            onTriggered: root.model.chooseSpokenLanguage("")
        }
        C.MenuSeparator {}
        Instantiator {
            model: root.model.languages
            delegate: C.MenuItem {
                required property var modelData
                text: modelData.name
                onTriggered: root.model.chooseSpokenLanguage(modelData.code)
            }
            onObjectAdded: (index, item) => spokenMenu.insertItem(index + 2, item)
            onObjectRemoved: (index, item) => spokenMenu.removeItem(item)
        }
    }
    C.Menu {
        id: translationMenu
        C.MenuItem {
            text: "Don't translate"
            onTriggered: root.model.chooseLanguage("")
        }
        C.MenuSeparator {}
        Instantiator {
            model: root.model.languages
            delegate: C.MenuItem {
                required property var modelData
                text: modelData.name
                onTriggered: root.model.chooseLanguage(modelData.code)
            }
            onObjectAdded: (index, item) => translationMenu.insertItem(index + 2, item)
            onObjectRemoved: (index, item) => translationMenu.removeItem(item)
        }
    }
    C.Menu {
        id: templateMenu
        Instantiator {
            model: root.model.templates
            delegate: C.MenuItem {
                id: templateItem
                required property var modelData
                text: modelData.title
                implicitHeight: templateText.implicitHeight + 8
                onTriggered: root.model.chooseTemplate(modelData.value)
                contentItem: Column {
                    id: templateText
                    Text {
                        text: templateItem.modelData.title
                        font: DS.font(DS.Body)
                        color: DS.text
                        textFormat: Text.PlainText
                    }
                    Text {
                        text: templateItem.modelData.description
                        font: DS.font(DS.Caption)
                        color: DS.textSecondary
                        textFormat: Text.PlainText
                    }
                }
            }
            onObjectAdded: (index, item) => templateMenu.insertItem(index, item)
            onObjectRemoved: (index, item) => templateMenu.removeItem(item)
        }
    }

    component TranslationMenuButton: SideMenuButton {
        symbol: "character.bubble"
        text: root.model.translationLabel
        busy: root.model.working
        tooltip: root.model.translationTooltip
        menu: translationMenu
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // ---- Header
        RowLayout {
            objectName: "header"
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 16
            Layout.bottomMargin: 12
            spacing: 8

            Item {
                objectName: "indicator"
                implicitWidth: 16
                implicitHeight: 16
                DSSpinner {
                    anchors.centerIn: parent
                    visible: root.model.indicator === "busy"
                    size: 14
                }
                DSRecordingDot {
                    anchors.centerIn: parent
                    visible: root.model.indicator === "recording"
                }
                Rectangle {
                    anchors.centerIn: parent
                    visible: root.model.indicator === "idle"
                    width: 8
                    height: 8
                    radius: 4
                    color: DS.accent
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                spacing: 1

                Text {
                    objectName: "title"
                    Layout.fillWidth: true
                    text: root.model.title
                    font: root.textFont(13, Font.DemiBold)
                    color: DS.text
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    textFormat: Text.PlainText
                }
                Row {
                    objectName: "clockSubtitle"
                    visible: root.model.showsClock
                    spacing: 4
                    ElapsedText {
                        objectName: "elapsed"
                        since: root.model.recordingSince
                        // The panel's clock always runs.
                        active: true
                        font: root.textFont(12, Font.Normal)
                        color: DS.textTertiary
                        Component.onCompleted: font.features = {
                            "tnum": 1
                        }
                    }
                    Text {
                        text: root.model.lineCount
                        font: root.textFont(12, Font.Normal)
                        color: DS.textTertiary
                        textFormat: Text.PlainText
                        Component.onCompleted: font.features = {
                            "tnum": 1
                        }
                    }
                }
                Text {
                    objectName: "subtitle"
                    visible: !root.model.showsClock
                    Layout.fillWidth: true
                    text: root.model.subtitle
                    font: root.textFont(12, Font.Normal)
                    color: DS.textTertiary
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    textFormat: Text.PlainText
                }
            }
            DSButton {
                objectName: "stopButton"
                visible: root.model.showsStop
                text: "Stop"
                symbol: "stop.fill"
                variant: DSButtonStyle.Danger
                size: DSButtonStyle.Small
                onClicked: root.model.stop()
            }
            DSIconButton {
                objectName: "foldButton"
                small: true
                symbol: root.model.foldSymbol
                label: root.model.foldLabel
                onClicked: root.model.toggleFold()
            }
            DSIconButton {
                objectName: "hideButton"
                small: true
                symbol: "xmark"
                label: "Hide until the next meeting"
                onClicked: root.model.hide()
            }
        }

        DSDivider {
            visible: !root.model.collapsed
        }

        // ---- Body
        Item {
            objectName: "body"
            visible: !root.model.collapsed
            Layout.fillWidth: true
            Layout.fillHeight: true

            // The detected-call card.
            ColumnLayout {
                objectName: "callCard"
                visible: root.model.shownTab === "card"
                anchors.fill: parent
                anchors.margins: 16
                spacing: 12

                Text {
                    Layout.fillWidth: true
                    text: root.model.cardText
                    font: root.textFont(13, Font.Normal)
                    lineHeight: font.pixelSize * 1.25 + 2
                    lineHeightMode: Text.FixedHeight
                    color: DS.text
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                }
                RowLayout {
                    objectName: "preRollNote"
                    visible: root.model.preRollText.length > 0
                    Layout.fillWidth: true
                    spacing: 6
                    DSIcon {
                        Layout.alignment: Qt.AlignTop
                        Layout.topMargin: 2
                        symbol: "clock.arrow.circlepath"
                        size: 12
                        color: DS.textSecondary
                    }
                    Text {
                        Layout.fillWidth: true
                        text: root.model.preRollText
                        font: root.textFont(12, Font.Normal)
                        color: DS.textSecondary
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                    }
                }
                TranslationMenuButton {}
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    DSButton {
                        objectName: "recordButton"
                        text: "Record"
                        symbol: "mic.fill"
                        variant: DSButtonStyle.Primary
                        expands: true
                        onClicked: root.model.record()
                    }
                    DSButton {
                        objectName: "notNowButton"
                        text: "Not now"
                        variant: DSButtonStyle.Secondary
                        expands: true
                        onClicked: root.model.notNow()
                    }
                }
                Item {
                    Layout.fillHeight: true
                }
            }

            // The meeting area: the tab picker, then one tab.
            ColumnLayout {
                visible: root.model.shownTab !== "card"
                anchors.fill: parent
                spacing: 0

                RowLayout {
                    visible: root.model.showsTabs
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    Layout.topMargin: 12
                    SegmentPicker {
                        objectName: "tabPicker"
                        items: [
                            {
                                "value": "transcript",
                                "title": "Transcript"
                            },
                            {
                                "value": "notes",
                                "title": "Notes"
                            },
                            {
                                "value": "ask",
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

                // Transcript tab.
                ListView {
                    id: transcript
                    objectName: "transcript"
                    visible: root.model.shownTab === "transcript"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    model: root.model.rows
                    topMargin: 4
                    bottomMargin: 16
                    boundsBehavior: Flickable.StopAtBounds
                    C.ScrollBar.vertical: C.ScrollBar {
                        policy: C.ScrollBar.AsNeeded
                    }

                    // New lines slide into view; a preview that grows jumps.
                    function followEnd(animated) {
                        const from = contentY;
                        positionViewAtEnd();
                        if (!animated || !visible)
                            return;
                        const to = contentY;
                        contentY = from;
                        scrolling.to = to;
                        scrolling.restart();
                    }
                    NumberAnimation {
                        id: scrolling
                        target: transcript
                        property: "contentY"
                        duration: DS.standardDuration
                        easing.type: Easing.OutCubic
                    }
                    Connections {
                        target: root.model
                        function onLinesChanged() {
                            Qt.callLater(transcript.followEnd, true);
                        }
                        function onPreviewsChanged() {
                            Qt.callLater(transcript.followEnd, false);
                        }
                    }

                    header: Item {
                        width: transcript.width
                        height: waiting.visible ? waiting.implicitHeight : 0
                        Text {
                            id: waiting
                            objectName: "waitingText"
                            x: 16
                            width: parent.width - 32
                            visible: root.model.waitingText.length > 0
                            text: root.model.waitingText
                            font: root.textFont(12, Font.Normal)
                            color: DS.textTertiary
                            wrapMode: Text.Wrap
                            textFormat: Text.PlainText
                        }
                    }

                    delegate: Column {
                        id: row
                        required property var modelData
                        objectName: "lineRow"
                        x: 16
                        width: transcript.width - 32
                        topPadding: modelData.speaker.length > 0 ? 12 : 6
                        spacing: 2

                        Text {
                            visible: row.modelData.speaker.length > 0
                            width: parent.width
                            text: row.modelData.speaker
                            font: root.textFont(12, Font.DemiBold)
                            color: DS.textSecondary
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            textFormat: Text.PlainText
                        }
                        DSSelectableText {
                            width: parent.width
                            text: row.modelData.text
                        }
                        DSSelectableText {
                            objectName: "translation"
                            visible: row.modelData.translation.length > 0
                            width: parent.width
                            text: row.modelData.translation
                            font: Qt.font({
                                "family": DS.font(DS.Body).family,
                                "pixelSize": 14,
                                "italic": true
                            })
                            color: DS.textSecondary
                        }
                        Text {
                            objectName: "translationNote"
                            visible: row.modelData.translation.length === 0 && row.modelData.note.length > 0
                            text: row.modelData.note
                            font: root.textFont(11, Font.Medium)
                            color: DS.textTertiary
                            textFormat: Text.PlainText
                        }
                    }

                    footer: Column {
                        x: 16
                        width: transcript.width - 32
                        Repeater {
                            model: root.model.previews
                            Column {
                                id: preview
                                required property var modelData
                                objectName: "previewRow"
                                width: parent.width
                                topPadding: 12
                                spacing: 2
                                Row {
                                    spacing: 6
                                    Text {
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: preview.modelData.speaker
                                        font: root.textFont(12, Font.DemiBold)
                                        color: DS.textSecondary
                                        maximumLineCount: 1
                                        textFormat: Text.PlainText
                                    }
                                    DSSpinner {
                                        anchors.verticalCenter: parent.verticalCenter
                                        size: 10
                                    }
                                }
                                Text {
                                    width: parent.width
                                    text: preview.modelData.text
                                    font: root.textFont(14, Font.Normal)
                                    color: DS.textTertiary
                                    wrapMode: Text.Wrap
                                    textFormat: Text.PlainText
                                }
                            }
                        }
                        Item {
                            objectName: "bottom"
                            width: 1
                            height: 1
                        }
                    }
                }

                // Notes tab.
                ColumnLayout {
                    objectName: "notesTab"
                    visible: root.model.shownTab === "notes"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.margins: 16
                    spacing: 8

                    RowLayout {
                        Layout.fillWidth: true
                        Text {
                            text: "Your notes lead the summary."
                            font: root.textFont(12, Font.Normal)
                            color: DS.textSecondary
                            textFormat: Text.PlainText
                        }
                        Item {
                            Layout.fillWidth: true
                        }
                        SideMenuButton {
                            objectName: "templateMenu"
                            symbol: "doc.text"
                            text: root.model.templateTitle
                            tooltip: root.model.templateTooltip
                            menu: templateMenu
                        }
                    }
                    Rectangle {
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        Layout.minimumHeight: 80
                        radius: 6
                        color: DS.surface
                        border.width: 1
                        border.color: DS.borderStrong

                        Flickable {
                            id: notesScroll
                            anchors.fill: parent
                            anchors.margins: 1
                            clip: true
                            contentWidth: width
                            contentHeight: notesEditor.implicitHeight
                            boundsBehavior: Flickable.StopAtBounds

                            TextEdit {
                                id: notesEditor
                                objectName: "notesEditor"
                                width: notesScroll.width
                                padding: 8
                                text: root.model.notes
                                wrapMode: TextEdit.Wrap
                                textFormat: TextEdit.PlainText
                                font: root.textFont(13, Font.Normal)
                                color: DS.text
                                selectByMouse: true
                                selectionColor: DS.accentSoft
                                selectedTextColor: DS.text
                                onTextChanged: if (text !== root.model.notes)
                                    root.model.editNotes(text)
                            }
                        }
                        MouseArea {
                            anchors.fill: parent
                            z: -1
                            onClicked: notesEditor.forceActiveFocus()
                        }
                        Text {
                            objectName: "notesPlaceholder"
                            visible: root.model.notes.length === 0
                            x: 13
                            y: 8
                            width: parent.width - 26
                            text: "A few words are enough: names, numbers, what matters to you."
                            font: root.textFont(13, Font.Normal)
                            color: DS.textTertiary
                            wrapMode: Text.Wrap
                            textFormat: Text.PlainText
                        }
                    }
                }

                // Ask tab.
                ColumnLayout {
                    objectName: "askTab"
                    visible: root.model.shownTab === "ask"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.margins: 16
                    spacing: 12

                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 8
                        TavrikField {
                            objectName: "questionField"
                            Layout.fillWidth: true
                            placeholderText: "What did they say about the price?"
                            text: root.question
                            onTextEdited: root.question = text
                            onAccepted: root.model.ask(root.question)
                        }
                        DSButton {
                            objectName: "sendButton"
                            symbol: root.model.asking ? "" : "arrow.up"
                            variant: DSButtonStyle.Primary
                            enabled: !root.model.asking && root.model.canSend(root.question)
                            Accessible.name: "Ask"
                            T.ToolTip.text: "Ask"
                            T.ToolTip.visible: hovered
                            T.ToolTip.delay: 600
                            onClicked: root.model.ask(root.question)
                            DSSpinner {
                                anchors.centerIn: parent
                                visible: root.model.asking
                                size: 12
                            }
                        }
                    }
                    DSSelectableText {
                        objectName: "answer"
                        visible: root.model.answer.length > 0
                        Layout.fillWidth: true
                        text: root.model.answer
                        color: DS.textSecondary
                    }
                    Text {
                        objectName: "askHint"
                        visible: root.model.answer.length === 0 && !root.model.asking
                        Layout.fillWidth: true
                        text: root.model.askHint
                        font: root.textFont(12, Font.Normal)
                        color: DS.textTertiary
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                    }
                    Item {
                        Layout.fillHeight: true
                    }
                }
            }
        }

        DSDivider {
            visible: !root.model.collapsed
        }

        // ---- Footer
        RowLayout {
            objectName: "footer"
            visible: !root.model.collapsed
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            Layout.topMargin: 8
            Layout.bottomMargin: 8
            spacing: 4

            SideMenuButton {
                objectName: "spokenMenu"
                symbol: "waveform"
                text: root.model.spokenLabel
                tooltip: "The language spoken in the meeting. Auto detects it from the first seconds of speech."
                menu: spokenMenu
            }
            TranslationMenuButton {
                objectName: "translationMenu"
            }
            Item {
                Layout.fillWidth: true
                Layout.minimumWidth: 4
            }
            DSButton {
                objectName: "openButton"
                text: "Open in Tavrik"
                variant: DSButtonStyle.Quiet
                size: DSButtonStyle.Small
                onClicked: root.model.openInTavrik()
            }
        }
    }
}
