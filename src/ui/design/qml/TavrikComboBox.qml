import QtQuick
import QtQuick.Templates as T
import Tavrik.Design

// A pop-up choice drawn as a menu's button with a chevron; its list marks
// the current entry with a check. With no current entry it reads "Choose…".
T.ComboBox {
    id: control
    property int variant: TavrikMenuStyle.Bordered
    property bool hover: hovered

    hoverEnabled: true
    font: DS.font(DS.BodyMedium)
    displayText: currentIndex < 0 ? qsTr("Choose…") : currentText
    leftPadding: body.leadingPadding
    rightPadding: body.trailingPadding
    implicitWidth: body.implicitWidth
    implicitHeight: body.implicitHeight

    background: TavrikMenuBody {
        id: body
        text: control.displayText
        variant: control.variant
        chevron: true
        hover: control.hover
    }
    contentItem: Item {}
    indicator: null

    // Measures the entries, so the open list is as wide as its widest title.
    Column {
        id: widest
        visible: false
        Repeater {
            model: control.model
            Text {
                required property var modelData
                required property var model
                text: control.textRole ? (Array.isArray(control.model) ? modelData[control.textRole] : model[control.textRole]) : modelData
                font: DS.font(DS.Body)
                textFormat: Text.PlainText
            }
        }
    }

    delegate: T.ItemDelegate {
        id: option
        required property var model
        required property int index

        width: ListView.view ? ListView.view.width : implicitWidth
        implicitWidth: leftPadding + title.implicitWidth + rightPadding
        implicitHeight: 24
        leftPadding: DS.spaceXXXL
        rightPadding: DS.spaceML
        text: control.textRole ? (Array.isArray(control.model) ? model.modelData[control.textRole] : model[control.textRole]) : model.modelData
        highlighted: control.highlightedIndex === index
        hoverEnabled: true

        contentItem: Text {
            id: title
            text: option.text
            font: DS.font(DS.Body)
            color: DS.text
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            textFormat: Text.PlainText
        }
        background: Rectangle {
            radius: DS.radiusSmall
            color: option.highlighted ? DS.hover : "transparent"
            DSIcon {
                visible: control.currentIndex === option.index
                x: 7
                anchors.verticalCenter: parent.verticalCenter
                symbol: "checkmark"
                size: 11
                color: DS.text
            }
        }
    }

    popup: T.Popup {
        y: control.height + 4
        width: Math.max(control.width, widest.implicitWidth + 34 + leftPadding + rightPadding)
        implicitHeight: list.contentHeight + topPadding + bottomPadding
        padding: DS.spaceXS

        contentItem: ListView {
            id: list
            clip: true
            implicitHeight: contentHeight
            model: control.delegateModel
            currentIndex: control.highlightedIndex
            boundsBehavior: Flickable.StopAtBounds
        }
        background: Rectangle {
            radius: 8
            color: DS.surface
            border.width: 1
            border.color: DS.border
        }
    }
}
