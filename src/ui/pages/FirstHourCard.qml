import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Tavrik.Design
import Tavrik.Pages

// The Life page's welcome of a new memory: what the first hour remembered and
// a few questions to try, each a click away from the chat.
Item {
    id: root

    required property FirstHourCardModel model

    implicitWidth: 680
    implicitHeight: box.height

    Rectangle {
        id: box

        width: Math.min(680, root.width)
        height: column.implicitHeight + 32
        radius: DS.radiusCard
        color: Qt.rgba(DS.accentSoft.r, DS.accentSoft.g, DS.accentSoft.b, DS.accentSoft.a * 0.5)

        ColumnLayout {
            id: column

            x: 16
            y: 16
            width: parent.width - 32
            spacing: DS.spaceL

            RowLayout {
                Layout.fillWidth: true

                Text {
                    text: "Your first hour"
                    font: DS.font(DS.Headline)
                    color: DS.text
                    textFormat: Text.PlainText
                    Layout.alignment: Qt.AlignBaseline
                }
                Item {
                    Layout.fillWidth: true
                }
                DSIconButton {
                    objectName: "hideButton"
                    symbol: "xmark"
                    label: "Hide"
                    small: true
                    onClicked: root.model.dismiss()
                }
            }
            Text {
                objectName: "firstHourSummary"
                Layout.fillWidth: true
                text: root.model.summary
                font: DS.font(DS.Body)
                lineHeight: font.pixelSize + 2 + 3
                lineHeightMode: Text.FixedHeight
                color: DS.textSecondary
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
            }
            Text {
                text: "Try asking"
                font: DS.font(DS.Caption)
                color: DS.textTertiary
                textFormat: Text.PlainText
            }
            Repeater {
                model: root.model.questions

                T.AbstractButton {
                    objectName: "questionButton"
                    required property string modelData
                    Layout.fillWidth: true
                    implicitHeight: questionRow.implicitHeight
                    text: modelData
                    Accessible.name: modelData
                    onClicked: root.model.ask(modelData)

                    contentItem: Item {}
                    background: RowLayout {
                        id: questionRow
                        spacing: DS.spaceM

                        DSIcon {
                            symbol: "arrow.up.right"
                            size: 11
                            color: DS.accent
                        }
                        Text {
                            Layout.fillWidth: true
                            text: modelData
                            font: DS.font(DS.Body)
                            color: DS.text
                            textFormat: Text.PlainText
                        }
                    }
                }
            }
        }
    }
}
