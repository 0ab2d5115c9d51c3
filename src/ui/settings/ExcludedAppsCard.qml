import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Tavrik.Design
import Tavrik.Settings

// The "Excluded apps" card: apps never captured, each with its icon, and a
// picker of the installed applications (filter, several at once).
Item {
    id: root

    required property ExclusionListModel model

    implicitWidth: 560
    implicitHeight: card.implicitHeight

    SettingsCard {
        id: card

        anchors.left: parent.left
        anchors.right: parent.right
        title: "Excluded apps"

        SettingsNote {
            text: "These apps are never captured or stored. Tavrik looks away whenever one of them is in front."
        }
        Repeater {
            model: root.model.rows

            ColumnLayout {
                required property var modelData
                Layout.fillWidth: true
                spacing: DS.spaceL

                DSDivider {}
                ExclusionRow {
                    objectName: "exclusionRow"
                    title: modelData.title
                    onRemove: root.model.remove(modelData.value)

                    Image {
                        width: 20
                        height: 20
                        sourceSize: Qt.size(40, 40)
                        source: "image://appicon/" + encodeURIComponent(modelData.value)
                    }
                }
            }
        }
        DSButton {
            objectName: "addAppButton"
            text: "Add app…"
            variant: DSButtonStyle.Secondary
            size: DSButtonStyle.Small
            onClicked: picker.open()
        }
    }

    T.Popup {
        id: picker

        // Ids ticked in this showing of the picker.
        property var picked: []

        objectName: "appPicker"
        parent: T.Overlay.overlay
        modal: true
        focus: true
        x: parent ? (parent.width - width) / 2 : 0
        y: parent ? Math.max(16, (parent.height - height) / 2) : 0
        width: 420
        height: parent ? Math.min(520, parent.height - 32) : 520
        padding: DS.spaceXXL
        closePolicy: T.Popup.CloseOnEscape
        onAboutToShow: {
            picked = [];
            filter.text = "";
            root.model.loadInstalledApps();
        }
        onOpened: filter.forceActiveFocus()

        function toggle(id) {
            const at = picked.indexOf(id);
            const next = picked.slice();
            if (at < 0)
                next.push(id);
            else
                next.splice(at, 1);
            picked = next;
        }
        function confirm() {
            // In the list's order, whatever order they were ticked in.
            const ids = [];
            for (const app of root.model.installedApps)
                if (picked.indexOf(app.id) >= 0)
                    ids.push(app.id);
            root.model.addApps(ids);
            close();
        }

        T.Overlay.modal: Rectangle {
            color: Qt.rgba(0, 0, 0, 0.25)
        }
        background: Rectangle {
            radius: DS.radiusSheet
            color: DS.background
            border.color: DS.border
        }
        contentItem: ColumnLayout {
            spacing: DS.spaceL

            Text {
                Layout.fillWidth: true
                text: "Choose an app Tavrik should never watch"
                font: DS.font(DS.Heading)
                color: DS.text
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
            }
            SettingsTextField {
                id: filter
                objectName: "appFilter"
                prompt: "Filter"
                maximumWidth: 10000
            }
            ListView {
                id: list
                objectName: "appList"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                model: (root.model.installedApps, root.model.filteredApps(filter.text))
                spacing: DS.spaceXXS
                boundsBehavior: Flickable.StopAtBounds

                delegate: T.ItemDelegate {
                    id: entry
                    required property var modelData
                    readonly property bool isPicked: picker.picked.indexOf(modelData.id) >= 0

                    objectName: "appChoice"
                    width: list.width
                    height: 32
                    hoverEnabled: true
                    text: modelData.name
                    Accessible.role: Accessible.CheckBox
                    Accessible.checked: isPicked
                    onClicked: picker.toggle(modelData.id)

                    background: Rectangle {
                        radius: DS.radiusControl
                        color: entry.isPicked ? DS.accentSoft : entry.hovered ? DS.hover : "transparent"
                    }
                    contentItem: RowLayout {
                        spacing: DS.spaceML

                        Item {
                            Layout.leftMargin: DS.spaceS
                            implicitWidth: 14
                            implicitHeight: 14
                            Rectangle {
                                anchors.fill: parent
                                radius: DS.radiusSmall
                                color: entry.isPicked ? DS.accentStrong : DS.surface
                                border.width: entry.isPicked ? 0 : 1
                                border.color: DS.inactive
                            }
                            DSIcon {
                                anchors.centerIn: parent
                                visible: entry.isPicked
                                symbol: "checkmark"
                                size: 10
                                color: DS.onAccent
                            }
                        }
                        Image {
                            Layout.preferredWidth: 20
                            Layout.preferredHeight: 20
                            sourceSize: Qt.size(40, 40)
                            source: "image://appicon/" + encodeURIComponent(entry.modelData.id)
                        }
                        Text {
                            Layout.fillWidth: true
                            text: entry.modelData.name
                            font: DS.font(DS.Body)
                            color: DS.text
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            textFormat: Text.PlainText
                        }
                    }
                }
            }
            Text {
                objectName: "noAppsText"
                visible: list.count === 0
                Layout.fillWidth: true
                text: "No applications match."
                font: DS.font(DS.Small)
                color: DS.textSecondary
                textFormat: Text.PlainText
            }
            RowLayout {
                spacing: DS.spaceM

                Item {
                    Layout.fillWidth: true
                }
                DSButton {
                    text: "Cancel"
                    variant: DSButtonStyle.Secondary
                    size: DSButtonStyle.Small
                    onClicked: picker.close()
                }
                DSButton {
                    objectName: "pickerAdd"
                    text: "Add"
                    variant: DSButtonStyle.Primary
                    size: DSButtonStyle.Small
                    enabled: picker.picked.length > 0
                    onClicked: picker.confirm()
                }
            }
        }
    }
}
