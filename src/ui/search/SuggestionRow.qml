import QtQuick
import Tavrik.Design
import Tavrik.Search

// One row of questions to ask as chips behind a label, scrolling sideways;
// with a symbol, the chips carry it and a button clears the row.
Row {
    id: suggestionRow
    required property string label
    required property string symbol
    required property QuestionsModel questions
    signal picked(string question)
    signal cleared

    visible: questions.count > 0
    spacing: DS.spaceM

    DSGroupLabel {
        width: 44
        anchors.verticalCenter: parent.verticalCenter
        text: suggestionRow.label
    }
    Flickable {
        width: parent.width - 52
        height: 22
        contentWidth: chips.implicitWidth
        contentHeight: 22
        clip: true
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds

        Row {
            id: chips
            spacing: DS.spaceS

            Repeater {
                model: suggestionRow.questions

                DSChip {
                    required property string question
                    text: question
                    symbol: suggestionRow.symbol
                    MouseArea {
                        anchors.fill: parent
                        onClicked: suggestionRow.picked(parent.question)
                    }
                }
            }
            DSIconButton {
                visible: suggestionRow.symbol.length > 0
                anchors.verticalCenter: parent.verticalCenter
                symbol: "xmark.circle"
                label: "Clear question history"
                small: true
                onClicked: suggestionRow.cleared()
            }
        }
    }
}
