import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrik.Design
import Tavrik.Connect

// The read-only SQL console: the statement, Run (Ctrl+Return), the row count
// with the copy button, the failure notice and the result grid.
ColumnLayout {
    id: root

    required property SqlConsoleModel model

    spacing: DS.spaceM
    Layout.fillWidth: true

    Text {
        text: "SQL console (read-only)"
        font: DS.font(DS.BodyStrong)
        color: DS.text
        textFormat: Text.PlainText
    }

    Text {
        Layout.fillWidth: true
        text: "Tables: capture, capture_ft, segment, meeting, transcript, transcript_ft, digest, profileNote, workflow, workflowRun, skill. Only SELECT-style statements run; nothing can be changed here."
        font: DS.font(DS.Small)
        lineHeight: font.pixelSize + 1 + 3
        lineHeightMode: Text.FixedHeight
        color: DS.textSecondary
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
    }

    Rectangle {
        Layout.fillWidth: true
        Layout.preferredHeight: 64
        radius: DS.radiusField
        color: DS.sunken
        border.width: 1
        border.color: DS.border

        ScrollView {
            anchors.fill: parent
            anchors.margins: DS.spaceS
            clip: true

            TextArea {
                id: editor

                objectName: "sqlEditor"
                text: root.model.sql
                font: DS.font(DS.Mono)
                color: DS.text
                selectionColor: DS.accentSoft
                selectedTextColor: DS.text
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.PlainText
                padding: 0
                background: null
                onTextChanged: if (text !== root.model.sql) root.model.sql = text
            }
        }
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: DS.spaceS

        DSButton {
            objectName: "runButton"
            text: root.model.runText
            variant: DSButtonStyle.Primary
            size: DSButtonStyle.Small
            enabled: !root.model.running
            onClicked: root.model.run()
        }
        DSKeys {
            keys: ["Ctrl", "↵"]
        }
        Text {
            objectName: "countText"
            visible: root.model.hasResult
            text: root.model.countText
            font: DS.font(DS.Small)
            color: DS.textTertiary
            textFormat: Text.PlainText
        }
        DSButton {
            objectName: "copyButton"
            visible: root.model.hasResult
            text: "Copy as TSV"
            variant: DSButtonStyle.Quiet
            size: DSButtonStyle.Small
            onClicked: root.model.copyAsTSV()
        }
        Item {
            Layout.fillWidth: true
        }
    }

    // Ctrl+Return from anywhere in the window, the editor included.
    Shortcut {
        sequences: ["Ctrl+Return", "Ctrl+Enter"]
        enabled: !root.model.running
        onActivated: root.model.run()
    }

    DSNotice {
        objectName: "failureNotice"
        Layout.fillWidth: true
        visible: root.model.error.length > 0
        tone: DSNotice.Danger
        title: "The query did not run."
        message: root.model.error
    }

    Rectangle {
        objectName: "resultGrid"
        Layout.fillWidth: true
        Layout.preferredHeight: 220
        visible: root.model.showsGrid
        radius: DS.radiusField
        color: DS.sunken

        TableView {
            id: grid

            anchors.fill: parent
            anchors.margins: DS.spaceS
            clip: true
            columnSpacing: DS.spaceL
            rowSpacing: DS.spaceXXS
            boundsBehavior: Flickable.StopAtBounds
            model: root.model.grid
            ScrollBar.horizontal: ScrollBar {
                policy: ScrollBar.AsNeeded
            }
            ScrollBar.vertical: ScrollBar {
                policy: ScrollBar.AsNeeded
            }

            delegate: Text {
                required property string display
                required property bool header

                objectName: "gridCell"
                text: display
                font.family: DS.font(DS.Mono).family
                font.pixelSize: DS.font(DS.Mono).pixelSize
                font.weight: header ? Font.DemiBold : Font.Normal
                color: header ? DS.textSecondary : DS.text
                maximumLineCount: 1
                textFormat: Text.PlainText
            }
        }
    }
}
