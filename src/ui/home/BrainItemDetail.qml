import QtQuick
import QtQuick.Controls as C
import QtQuick.Layouts
import QtQuick.Templates as T
import Tavrik.Design
import Tavrik.Home

// The sheet of one artifact: title, source and date, the body with its
// inline Markdown styled, and Copy, PDF and Done. Open while `model` is set;
// Escape works like Done.
DSSheet {
    id: sheet
    property BrainItemDetailModel model: null

    width: 620
    height: 520
    padding: DS.spaceXXXL
    closePolicy: T.Popup.CloseOnEscape
    onModelChanged: model ? open() : close()
    onClosed: if (model)
        model.close()

    contentItem: ColumnLayout {
        spacing: DS.spaceXL

        RowLayout {
            Layout.fillWidth: true
            spacing: DS.spaceM
            ColumnLayout {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                spacing: DS.spaceXXS
                Text {
                    objectName: "itemTitle"
                    Layout.fillWidth: true
                    text: sheet.model ? sheet.model.title : ""
                    font: DS.font(DS.Heading)
                    color: DS.text
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                }
                Text {
                    objectName: "itemSource"
                    Layout.fillWidth: true
                    text: sheet.model ? sheet.model.sourceLine : ""
                    font: DS.font(DS.Caption)
                    Component.onCompleted: font.features = {
                        "tnum": 1
                    }
                    color: DS.textTertiary
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                }
            }
            DSButton {
                objectName: "itemCopy"
                Layout.alignment: Qt.AlignTop
                text: "Copy"
                variant: DSButtonStyle.Secondary
                size: DSButtonStyle.Small
                onClicked: sheet.model.copyBody()
            }
            DSButton {
                objectName: "itemPdf"
                Layout.alignment: Qt.AlignTop
                text: "PDF"
                variant: DSButtonStyle.Secondary
                size: DSButtonStyle.Small
                C.ToolTip.text: "Export as a PDF"
                C.ToolTip.visible: hovered
                C.ToolTip.delay: 600
                onClicked: sheet.model.exportPDF()
            }
            DSButton {
                objectName: "itemDone"
                Layout.alignment: Qt.AlignTop
                text: "Done"
                variant: DSButtonStyle.Primary
                size: DSButtonStyle.Small
                onClicked: sheet.close()
            }
        }
        DSDivider {
        }
        C.ScrollView {
            id: scroller
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            C.ScrollBar.vertical.policy: C.ScrollBar.AsNeeded
            DSSelectableText {
                objectName: "itemBody"
                width: scroller.availableWidth
                textFormat: TextEdit.RichText
                // Extra room between lines; the body's own breaks and blanks stay.
                text: sheet.model ? "<div style=\"line-height: 22px;\">" + sheet.model.bodyHtml + "</div>" : ""
                onLinkActivated: link => Qt.openUrlExternally(link)
            }
        }
    }
}
