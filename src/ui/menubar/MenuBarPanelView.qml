import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Templates as T
import Tavrik.Design
import Tavrik.MenuBar

// The status popover's content: the status lines, the storage warning, the
// recording switch, the pause row, "Remember this moment" and quit.
Rectangle {
    id: root

    required property MenuBarPanelModel model

    implicitWidth: 280
    implicitHeight: column.implicitHeight + 6
    color: DS.sidebar

    // A row's glyph, centred in the icon column so titles line up.
    component IconColumn: Item {
        property alias symbol: glyph.symbol
        property alias color: glyph.color

        Layout.preferredWidth: 16
        Layout.preferredHeight: 16
        Layout.alignment: Qt.AlignTop
        Layout.topMargin: DS.spaceS

        DSIcon {
            id: glyph
            anchors.centerIn: parent
            size: 13
            color: DS.textSecondary
        }
    }

    // A clickable row in the look of a menu item: 6 outside the highlight,
    // 12 inside it.
    component MenuRow: T.AbstractButton {
        id: row

        property string symbol
        property color tint: DS.textSecondary
        property bool dimmed

        Layout.fillWidth: true
        Layout.leftMargin: DS.spaceS
        Layout.rightMargin: DS.spaceS
        implicitHeight: 28
        hoverEnabled: true
        leftPadding: DS.spaceL
        rightPadding: DS.spaceL

        background: Rectangle {
            radius: DS.radiusControl
            color: DS.hover
            opacity: row.hovered || row.down || row.visualFocus ? 1 : 0
            Behavior on opacity {
                NumberAnimation {
                    duration: DS.quickDuration
                    easing.type: Easing.OutQuad
                }
            }
        }
        contentItem: RowLayout {
            spacing: DS.spaceM

            IconColumn {
                Layout.alignment: Qt.AlignVCenter
                Layout.topMargin: 0
                symbol: row.symbol
                color: row.tint
            }
            Text {
                Layout.fillWidth: true
                text: row.text
                font: DS.font(DS.Body)
                color: row.dimmed ? DS.textSecondary : DS.text
                elide: Text.ElideRight
                textFormat: Text.PlainText
            }
        }
    }

    component Divider: DSDivider {
        Layout.leftMargin: DS.spaceL
        Layout.rightMargin: DS.spaceL
        Layout.topMargin: DS.spaceXS
        Layout.bottomMargin: DS.spaceXS
    }

    ColumnLayout {
        id: column

        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        spacing: 0

        ColumnLayout {
            Layout.fillWidth: true
            Layout.leftMargin: DS.spaceL
            Layout.rightMargin: DS.spaceL
            Layout.topMargin: DS.spaceL
            Layout.bottomMargin: DS.spaceM
            spacing: DS.spaceXXS
            Accessible.role: Accessible.StaticText
            Accessible.name: root.model.title + ". " + root.model.message

            Text {
                objectName: "title"
                Layout.fillWidth: true
                text: root.model.title
                font: DS.font(DS.BodyStrong)
                color: DS.text
                elide: Text.ElideRight
                textFormat: Text.PlainText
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
                maximumLineCount: 2
                elide: Text.ElideRight
                textFormat: Text.PlainText
            }
        }

        // Not a button: the storage problem has its own window. The message
        // may be long, so it wraps rather than being cut.
        RowLayout {
            objectName: "storageLine"
            Layout.fillWidth: true
            Layout.leftMargin: 18
            Layout.rightMargin: 18
            Layout.minimumHeight: 28
            visible: root.model.storageLine.length > 0
            spacing: DS.spaceM

            IconColumn {
                symbol: "lock.trianglebadge.exclamationmark"
                color: DS.danger
            }
            Text {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                Layout.topMargin: 5
                Layout.bottomMargin: 5
                text: root.model.storageLine
                font: DS.font(DS.Body)
                color: DS.text
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
            }
        }

        // Not a button either: the switch alone takes the click.
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 18
            Layout.rightMargin: 18
            Layout.preferredHeight: 28
            spacing: DS.spaceM

            IconColumn {
                Layout.alignment: Qt.AlignVCenter
                Layout.topMargin: 0
                symbol: "record.circle"
            }
            Text {
                Layout.fillWidth: true
                text: root.model.recordingTitle
                font: DS.font(DS.Body)
                color: DS.text
                elide: Text.ElideRight
                textFormat: Text.PlainText
            }
            // The row's title is the switch's label, for screen readers only.
            Switch {
                objectName: "recordingSwitch"
                checked: root.model.recordingEnabled
                Accessible.name: root.model.recordingTitle
                onToggled: root.model.setRecordingEnabled(checked)
            }
        }

        MenuRow {
            objectName: "pauseButton"
            visible: root.model.pauseShown
            symbol: root.model.pausePending ? "play.circle" : "pause.circle"
            text: root.model.pauseTitle
            onClicked: root.model.togglePause()
        }

        Divider {}

        MenuRow {
            objectName: "meetingButton"
            symbol: root.model.meetingRecording ? "stop.circle.fill" : "record.circle"
            text: root.model.meetingTitle
            onClicked: root.model.toggleMeeting()
        }

        MenuRow {
            objectName: "rememberButton"
            symbol: "note.text.badge.plus"
            text: root.model.rememberTitle
            onClicked: root.model.rememberNow()
        }

        Divider {}

        MenuRow {
            objectName: "quitButton"
            symbol: "power"
            dimmed: true
            text: root.model.quitTitle
            onClicked: root.model.quit()
        }
    }
}
