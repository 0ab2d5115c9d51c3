// The detected-call card: what Tavrik offers, the pre-roll note, the
// translation menu, Record and Not now.
import QtQuick
import QtQuick.Controls as C
import QtQuick.Layouts
import Tavrik.Design
import Tavrik.Meetings.Side

ColumnLayout {
    id: card

    required property MeetingSideModel model
    required property C.Menu translationMenu

    objectName: "callCard"
    spacing: DS.spaceL

    Text {
        Layout.fillWidth: true
        text: card.model.cardText
        font: DS.font(DS.Body)
        lineHeight: font.pixelSize * 1.25 + 2
        lineHeightMode: Text.FixedHeight
        color: DS.text
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
    }
    RowLayout {
        objectName: "preRollNote"
        visible: card.model.preRollText.length > 0
        Layout.fillWidth: true
        spacing: DS.spaceS
        DSIcon {
            Layout.alignment: Qt.AlignTop
            Layout.topMargin: DS.spaceXXS
            symbol: "clock.arrow.circlepath"
            size: 12
            color: DS.textSecondary
        }
        Text {
            Layout.fillWidth: true
            text: card.model.preRollText
            font: DS.font(DS.Small)
            color: DS.textSecondary
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }
    }
    SideTranslationButton {
        model: card.model
        menu: card.translationMenu
    }
    RowLayout {
        Layout.fillWidth: true
        spacing: DS.spaceM
        DSButton {
            objectName: "recordButton"
            text: "Record"
            symbol: "mic.fill"
            variant: DSButtonStyle.Primary
            expands: true
            onClicked: card.model.record()
        }
        DSButton {
            objectName: "notNowButton"
            text: "Not now"
            variant: DSButtonStyle.Secondary
            expands: true
            onClicked: card.model.notNow()
        }
    }
    Item {
        Layout.fillHeight: true
    }
}
