import QtQuick
import QtQuick.Layouts
import Tavrik.Design
import Tavrik.Skills

// One stored tool: a divider, the row (name, the name AI clients call it by,
// description, look-back, Try, Edit, Delete), and the try panel under it
// while this tool is the one being tried.
ColumnLayout {
    id: entry

    required property int index
    required property string name
    required property string callableName
    required property string description
    required property string lookback
    required property bool trying
    property CustomToolsCardModel card

    objectName: "toolRow"
    spacing: DS.spaceL

    DSDivider {}

    RowLayout {
        Layout.fillWidth: true
        spacing: DS.spaceL

        DSRowTile {
            symbol: "wrench.and.screwdriver"
            tint: DS.textSecondary
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 1

            RowLayout {
                Layout.fillWidth: true
                spacing: DS.spaceS

                Text {
                    objectName: "toolName"
                    Layout.maximumWidth: implicitWidth
                    Layout.fillWidth: true
                    text: entry.name
                    font: DS.font(DS.BodyStrong)
                    color: DS.text
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                }
                Text {
                    objectName: "callableName"
                    Layout.fillWidth: true
                    text: entry.callableName
                    font: DS.font(DS.Mono)
                    color: DS.textTertiary
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                }
            }
            Text {
                objectName: "toolDescription"
                Layout.fillWidth: true
                visible: text.length > 0
                text: entry.description
                font: DS.font(DS.Small)
                color: DS.textSecondary
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                textFormat: Text.PlainText
            }
        }
        Text {
            objectName: "lookback"
            text: entry.lookback
            font: DS.font(DS.Caption)
            color: DS.textTertiary
            textFormat: Text.PlainText
            Component.onCompleted: font.features = {
                "tnum": 1
            }
        }
        DSButton {
            objectName: "tryButton"
            text: "Try"
            variant: DSButtonStyle.Quiet
            size: DSButtonStyle.Small
            onClicked: entry.card.tryTool(entry.index)
        }
        DSIconButton {
            objectName: "editButton"
            symbol: "pencil"
            small: true
            label: "Edit " + entry.name
            onClicked: entry.card.edit(entry.index)
        }
        DSIconButton {
            objectName: "deleteButton"
            symbol: "trash"
            small: true
            label: "Delete " + entry.name
            onClicked: entry.card.remove(entry.index)
        }
    }

    ColumnLayout {
        objectName: "tryPanel"
        visible: entry.trying
        Layout.fillWidth: true
        Layout.leftMargin: 40
        spacing: DS.spaceS

        RowLayout {
            Layout.fillWidth: true
            spacing: DS.spaceM

            TavrikField {
                objectName: "tryInput"
                Layout.fillWidth: true
                placeholderText: "Input the AI would pass, e.g. a topic"
                text: entry.card.tryInput
                onTextEdited: entry.card.tryInput = text
                onAccepted: entry.card.runTry()
            }
            DSButton {
                objectName: "runButton"
                text: entry.card.runTitle
                variant: DSButtonStyle.Primary
                size: DSButtonStyle.Small
                enabled: entry.card.canRun
                onClicked: entry.card.runTry()
            }
            DSButton {
                objectName: "closeTryButton"
                text: "Close"
                variant: DSButtonStyle.Quiet
                size: DSButtonStyle.Small
                onClicked: entry.card.closeTry()
            }
        }
        Rectangle {
            objectName: "tryOutput"
            visible: entry.card.hasOutput
            Layout.fillWidth: true
            implicitHeight: output.implicitHeight + 2 * DS.spaceL
            radius: DS.radiusControl
            color: DS.sunken

            DSSelectableText {
                id: output
                objectName: "tryOutputText"
                x: DS.spaceL
                y: DS.spaceL
                width: parent.width - 2 * DS.spaceL
                text: entry.card.tryOutput
                font: DS.font(DS.Reading)
                color: DS.text
            }
        }
    }
}
