import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Templates as T
import Tavrik.Design
import Tavrik.Skills

// A catalogue skill before it reaches an AI tool: its title, summary, the
// exact SKILL.md an install writes, and one install-or-remove button per
// tool. Modal over the window; Escape or Done closes it.
DSSheet {
    id: sheet
    required property SkillDetail detail

    objectName: "skillDetail"
    visible: detail.open
    width: 680
    height: 560
    padding: DS.spaceXXXL
    closePolicy: T.Popup.CloseOnEscape
    onClosed: if (detail.open) detail.close()

    contentItem: ColumnLayout {
        spacing: DS.spaceL

        RowLayout {
            Layout.fillWidth: true
            ColumnLayout {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                spacing: DS.spaceXXS
                DSText {
                    objectName: "detailTitle"
                    Layout.fillWidth: true
                    role: DS.Heading
                    text: sheet.detail.title
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                }
                DSText {
                    objectName: "detailSubtitle"
                    role: DS.Caption
                    color: DS.textTertiary
                    text: sheet.detail.subtitle
                    textFormat: Text.PlainText
                }
            }
            DSButton {
                objectName: "detailDone"
                Layout.alignment: Qt.AlignTop
                text: "Done"
                variant: DSButtonStyle.Quiet
                size: DSButtonStyle.Small
                onClicked: sheet.detail.close()
            }
        }
        DSText {
            Layout.fillWidth: true
            text: sheet.detail.summary
            color: DS.textSecondary
            lineHeight: font.pixelSize + 2 + 2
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
                    objectName: "detailMarkdown"
                    width: scroller.availableWidth
                    text: sheet.detail.markdown
                    font: DS.font(DS.Mono)
                }
            }
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: DS.spaceM
            DSText {
                objectName: "detailFooter"
                Layout.fillWidth: true
                role: DS.Caption
                color: DS.textTertiary
                text: sheet.detail.footer
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
            }
            Repeater {
                model: sheet.detail.buttonLabels
                DSButton {
                    required property int index
                    required property string modelData
                    objectName: "detailToggle"
                    text: modelData
                    variant: sheet.detail.buttonVariants[index]
                    size: DSButtonStyle.Small
                    onClicked: sheet.detail.toggle(index)
                }
            }
        }
    }
}
