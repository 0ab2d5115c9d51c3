import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Templates as T
import Tavrik.Design
import Tavrik.Skills

// An imported SKILL.md before it is installed, shown exactly as read, with
// one install button per tool. Modal over the window; Escape or Cancel
// drops it.
DSSheet {
    id: sheet
    required property SkillImportPreview preview

    objectName: "skillImport"
    visible: preview.open
    width: 640
    height: 520
    padding: DS.spaceXXXL
    closePolicy: T.Popup.CloseOnEscape
    onClosed: if (preview.open) preview.cancel()

    contentItem: ColumnLayout {
        spacing: DS.spaceL

        DSText {
            objectName: "importTitle"
            Layout.fillWidth: true
            role: DS.Heading
            text: sheet.preview.title
            elide: Text.ElideRight
            textFormat: Text.PlainText
        }
        DSText {
            Layout.fillWidth: true
            role: DS.Small
            color: DS.textSecondary
            text: "Read it first: a skill tells your AI tool what to do. Tavrik installs it exactly as written."
            lineHeight: font.pixelSize + 2 + 1
            lineHeightMode: Text.FixedHeight
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            radius: DS.radiusControl
            color: DS.sunken

            ScrollView {
                id: scroller
                anchors.fill: parent
                anchors.margins: DS.spaceL
                clip: true
                contentWidth: availableWidth
                ScrollBar.vertical.policy: ScrollBar.AsNeeded

                DSSelectableText {
                    objectName: "importMarkdown"
                    width: scroller.availableWidth
                    text: sheet.preview.markdown
                    font: DS.font(DS.Mono)
                }
            }
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: DS.spaceM
            Item {
                Layout.fillWidth: true
            }
            DSButton {
                objectName: "importCancel"
                text: "Cancel"
                variant: DSButtonStyle.Quiet
                size: DSButtonStyle.Small
                onClicked: sheet.preview.cancel()
            }
            Repeater {
                model: sheet.preview.buttonLabels
                DSButton {
                    required property int index
                    required property string modelData
                    objectName: "importInstall"
                    text: modelData
                    variant: sheet.preview.buttonVariants[index]
                    size: DSButtonStyle.Small
                    onClicked: sheet.preview.install(index)
                }
            }
        }
    }
}
