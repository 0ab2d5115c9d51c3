import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrik.Design
import Tavrik.Connect

// The licences window: the entries in a sidebar and the selected one's
// header, role and licence text beside it.
Rectangle {
    id: root

    required property LicensesModel model

    implicitWidth: 860
    implicitHeight: 600
    color: DS.background

    RowLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            Layout.fillHeight: true
            Layout.preferredWidth: 232
            color: DS.sidebar

            DSGroupLabel {
                id: caption

                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                leftPadding: DS.spaceL
                topPadding: DS.spaceXL
                bottomPadding: DS.spaceS
                text: "Licenses"
            }

            ListView {
                id: sidebar

                objectName: "licensesList"
                anchors.top: caption.bottom
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.leftMargin: DS.spaceS
                anchors.rightMargin: DS.spaceS
                clip: true
                spacing: DS.spaceXXS
                boundsBehavior: Flickable.StopAtBounds
                model: root.model

                delegate: Rectangle {
                    id: row

                    required property string entryID
                    required property string name
                    required property string license
                    required property bool selected

                    objectName: "licenseRow"
                    width: sidebar.width
                    implicitHeight: rowText.implicitHeight + 2 * DS.spaceS
                    radius: DS.radiusSmall
                    color: row.selected ? DS.accentSoft : "transparent"
                    Accessible.role: Accessible.ListItem
                    Accessible.name: row.name
                    Accessible.selected: row.selected

                    ColumnLayout {
                        id: rowText

                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        anchors.leftMargin: DS.spaceS
                        anchors.rightMargin: DS.spaceS
                        spacing: DS.spaceXXS

                        DSFittedText {
                            objectName: "licenseName"
                            Layout.fillWidth: true
                            role: DS.BodyMedium
                            text: row.name
                        }
                        Text {
                            Layout.fillWidth: true
                            text: row.license
                            font: DS.font(DS.Caption)
                            color: DS.textTertiary
                            elide: Text.ElideRight
                            textFormat: Text.PlainText
                        }
                    }

                    MouseArea {
                        anchors.fill: parent
                        onClicked: root.model.selectedID = row.entryID
                    }
                }
            }
        }

        Rectangle {
            Layout.fillHeight: true
            Layout.preferredWidth: 1
            color: DS.border
        }

        Flickable {
            id: detail

            objectName: "licenseDetail"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: root.model.hasSelection
            clip: true
            contentWidth: width
            contentHeight: pane.implicitHeight + 2 * DS.spaceXXL
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            ColumnLayout {
                id: pane

                x: DS.spaceXXL
                y: DS.spaceXXL
                width: detail.width - 2 * DS.spaceXXL
                spacing: DS.spaceL

                DSPageHeader {
                    objectName: "licenseHeader"
                    title: root.model.name
                    subtitle: root.model.subtitle
                }

                Text {
                    objectName: "licenseWhat"
                    Layout.fillWidth: true
                    Layout.maximumWidth: 680
                    text: root.model.what
                    font: DS.font(DS.Body)
                    lineHeight: font.pixelSize + 4 + 3
                    lineHeightMode: Text.FixedHeight
                    color: DS.text
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                }

                DSButton {
                    objectName: "openTermsButton"
                    visible: root.model.canOpenTerms
                    text: "Open the terms"
                    symbol: "arrow.up.right"
                    variant: DSButtonStyle.Secondary
                    size: DSButtonStyle.Small
                    onClicked: root.model.openTerms()
                }

                DSDivider {}

                DSSelectableText {
                    objectName: "licenseText"
                    Layout.fillWidth: true
                    text: root.model.shownText
                    font: DS.font(DS.Mono)
                }
            }
        }
    }
}
