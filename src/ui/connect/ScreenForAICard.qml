import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrik.Design
import Tavrik.Connect

// The "Screen for AI tools" card of the Connect settings: a warning notice,
// the switch row, and an info notice while the switch is on but the local API
// is off. Plain shapes stand in for the settings card and the notices until
// the design system has them.
Rectangle {
    id: root

    required property ScreenForAICardModel model

    implicitWidth: 520
    implicitHeight: column.implicitHeight + 32
    radius: 10
    color: DS.surface
    border.color: DS.border
    border.width: 1

    component Notice: Rectangle {
        id: notice

        property string title
        property string message
        property color tone
        property color fill

        Layout.fillWidth: true
        implicitHeight: texts.implicitHeight + 20
        radius: 8
        color: notice.fill

        ColumnLayout {
            id: texts

            anchors.fill: parent
            anchors.margins: 10
            spacing: 2

            Label {
                Layout.fillWidth: true
                text: notice.title
                font: DS.font(DS.BodyStrong)
                color: notice.tone
                wrapMode: Text.Wrap
            }
            Label {
                Layout.fillWidth: true
                text: notice.message
                font: DS.font(DS.Small)
                color: DS.textSecondary
                wrapMode: Text.Wrap
            }
        }
    }

    ColumnLayout {
        id: column

        anchors.fill: parent
        anchors.margins: 16
        spacing: 12

        Label {
            Layout.fillWidth: true
            text: root.model.title
            font: DS.font(DS.Heading)
            color: DS.text
        }

        Notice {
            objectName: "warningNotice"
            title: root.model.warningTitle
            message: root.model.warningMessage
            tone: DS.warning
            fill: DS.warningSoft
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 12

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2

                Label {
                    Layout.fillWidth: true
                    text: root.model.switchTitle
                    font: DS.font(DS.BodyMedium)
                    color: DS.text
                    wrapMode: Text.Wrap
                }
                Label {
                    Layout.fillWidth: true
                    text: root.model.switchDetail
                    font: DS.font(DS.Small)
                    color: DS.textSecondary
                    wrapMode: Text.Wrap
                }
            }
            // The label is hidden: the row's title says it; the name is for
            // screen readers.
            Switch {
                objectName: "accessSwitch"
                Layout.alignment: Qt.AlignTop
                checked: root.model.switchOn
                Accessible.name: root.model.switchTitle
                onToggled: root.model.switchOn = checked
            }
        }

        Notice {
            objectName: "connectNotice"
            visible: root.model.showsConnectNotice
            title: root.model.connectTitle
            message: root.model.connectMessage
            tone: DS.info
            fill: DS.sunken
        }
    }
}
