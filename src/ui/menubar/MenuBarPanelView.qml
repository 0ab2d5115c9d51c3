import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrik.Design
import Tavrik.MenuBar

// The status popover's content: the status lines, the storage warning, the
// recording switch, the pause row, "Remember this moment" and quit.
Rectangle {
    id: root

    required property MenuBarPanelModel model

    implicitWidth: 280
    implicitHeight: column.implicitHeight + 6
    color: DS.background

    component Divider: Rectangle {
        Layout.fillWidth: true
        Layout.leftMargin: 12
        Layout.rightMargin: 12
        Layout.topMargin: 4
        Layout.bottomMargin: 4
        implicitHeight: 1
        color: DS.border
    }

    component PanelRow: Button {
        Layout.fillWidth: true
        Layout.leftMargin: 6
        Layout.rightMargin: 6
        implicitHeight: 28
        flat: true
        font: DS.font(DS.Body)
        contentItem: Label {
            leftPadding: 6
            text: parent.text
            font: parent.font
            color: DS.text
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
        }
    }

    ColumnLayout {
        id: column

        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        spacing: 0

        ColumnLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            Layout.topMargin: 12
            Layout.bottomMargin: 8
            spacing: 2

            Label {
                objectName: "title"
                Layout.fillWidth: true
                text: root.model.title
                font: DS.font(DS.BodyStrong)
                color: DS.text
                elide: Text.ElideRight
            }
            Label {
                objectName: "message"
                Layout.fillWidth: true
                text: root.model.message
                font: DS.font(DS.Caption)
                color: DS.textTertiary
                wrapMode: Text.Wrap
                maximumLineCount: 2
            }
            Label {
                objectName: "storageLine"
                Layout.fillWidth: true
                visible: root.model.storageLine.length > 0
                text: root.model.storageLine
                font: DS.font(DS.Caption)
                color: DS.danger
                wrapMode: Text.Wrap
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 18
            Layout.rightMargin: 18
            implicitHeight: 28
            spacing: 8

            Label {
                Layout.fillWidth: true
                text: root.model.recordingTitle
                font: DS.font(DS.Body)
                color: DS.text
            }
            Switch {
                objectName: "recordingSwitch"
                checked: root.model.recordingEnabled
                Accessible.name: root.model.recordingTitle
                onToggled: root.model.setRecordingEnabled(checked)
            }
        }

        PanelRow {
            objectName: "pauseButton"
            visible: root.model.pauseShown
            text: root.model.pauseTitle
            onClicked: root.model.togglePause()
        }

        Divider {}

        PanelRow {
            objectName: "rememberButton"
            text: root.model.rememberTitle
            onClicked: root.model.rememberNow()
        }

        Divider {}

        PanelRow {
            objectName: "quitButton"
            text: root.model.quitTitle
            onClicked: root.model.quit()
        }
    }
}
