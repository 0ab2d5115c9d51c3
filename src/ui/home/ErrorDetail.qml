import QtQuick
import QtQuick.Controls as C
import QtQuick.Layouts
import QtQuick.Templates as T
import Tavrik.Design
import Tavrik.Home

// The sheet of one seen error: its text, how often and when it was seen, and
// for a fixed error the moments that led to the fix, each opening Rewind.
// Open while `model` is set; Escape works like the close button.
DSSheet {
    id: sheet
    property ErrorDetailModel model: null

    width: 600
    // Grows with the message; the steps list stays within 260.
    padding: DS.spaceXXXL
    closePolicy: T.Popup.CloseOnEscape
    onModelChanged: model ? open() : close()
    onClosed: if (model)
        model.close()

    contentItem: ColumnLayout {
        spacing: DS.spaceXL

        RowLayout {
            Layout.fillWidth: true
            Text {
                objectName: "errorTitle"
                Layout.alignment: Qt.AlignBaseline
                text: sheet.model ? sheet.model.title : ""
                font: DS.font(DS.Heading)
                color: DS.text
            }
            DSBadge {
                objectName: "errorBadge"
                Layout.alignment: Qt.AlignVCenter
                text: sheet.model && sheet.model.isOpen ? "Open" : "Fixed"
                tone: sheet.model && sheet.model.isOpen ? DSBadge.Warning : DSBadge.Success
            }
            Item {
                Layout.fillWidth: true
            }
            DSIconButton {
                objectName: "errorClose"
                symbol: "xmark"
                label: "Close"
                small: true
                onClicked: sheet.close()
            }
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: messageText.implicitHeight + 24
            radius: DS.radiusCard
            color: DS.sunken
            DSSelectableText {
                id: messageText
                objectName: "errorMessage"
                x: 12
                y: 12
                width: parent.width - 24
                text: sheet.model ? sheet.model.message : ""
                font: DS.font(DS.Mono)
                wrapMode: TextEdit.WrapAtWordBoundaryOrAnywhere
            }
        }
        Text {
            objectName: "errorSummary"
            Layout.fillWidth: true
            text: sheet.model ? sheet.model.summary : ""
            font: DS.font(DS.Small)
            color: DS.textSecondary
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }
        DSNotice {
            objectName: "errorNotFixed"
            visible: !!sheet.model && !sheet.model.hasFix
            tone: DSNotice.Info
            title: "Not fixed yet."
            message: "Tavrik marks it fixed when a build, a test run or the dev server reports success in the same app."
        }
        ColumnLayout {
            objectName: "errorFixSection"
            visible: !!sheet.model && sheet.model.hasFix
            Layout.fillWidth: true
            spacing: DS.spaceM
            DSSectionHeader {
                title: "What happened before the fix"
            }
            Text {
                objectName: "errorNoSteps"
                visible: !!sheet.model && sheet.model.steps.length === 0
                text: "The moments in between are no longer kept."
                font: DS.font(DS.Small)
                color: DS.textTertiary
            }
            ListView {
                id: steps
                objectName: "errorSteps"
                Layout.fillWidth: true
                Layout.preferredHeight: Math.min(contentHeight, 260)
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: sheet.model ? sheet.model.steps : []
                C.ScrollBar.vertical: C.ScrollBar {
                    policy: steps.contentHeight > steps.height ? C.ScrollBar.AlwaysOn : C.ScrollBar.AsNeeded
                }
                delegate: DSListRow {
                    required property var modelData
                    required property int index
                    objectName: "errorStep"
                    width: steps.width
                    title: modelData.title
                    subtitle: modelData.subtitle
                    leading: Rectangle {
                        width: 8
                        height: 8
                        radius: DS.radiusTiny
                        color: DS.tints[DS.tintIndex(modelData.appName)]
                    }
                    trailing: DSIcon {
                        symbol: "clock.arrow.circlepath"
                        size: 11
                        color: DS.textTertiary
                    }
                    TapHandler {
                        onTapped: sheet.model.openStep(index)
                    }
                }
            }
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: DS.spaceM
            DSButton {
                objectName: "errorForget"
                text: "Forget"
                variant: DSButtonStyle.Quiet
                size: DSButtonStyle.Regular
                onClicked: sheet.model.forget()
            }
            Item {
                Layout.fillWidth: true
            }
            DSButton {
                objectName: "errorAsk"
                text: "Ask how it was fixed"
                variant: DSButtonStyle.Secondary
                size: DSButtonStyle.Regular
                enabled: !!sheet.model && sheet.model.hasFix
                onClicked: sheet.model.askHowFixed()
            }
        }
    }
}
