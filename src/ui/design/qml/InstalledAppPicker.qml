import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Tavrik.Design

// The installed applications by name, with a filter, in a modal sheet: tick
// several (`multiple`) or pick one, then confirm. `source` is the model that
// lists them: `installedApps` ([{id, name}]), `filteredApps(filter)` and
// `loadInstalledApps()`, read afresh each time the sheet opens. `chosen`
// hands over the ids in the list's order, whatever order they were ticked in.
DSSheet {
    id: picker

    required property QtObject source
    property string title
    property string confirmText: "Add"
    property bool multiple: true
    // Ids ticked in this showing of the picker.
    property var picked: []
    signal chosen(var ids)

    function toggle(id) {
        const at = picked.indexOf(id);
        if (!multiple) {
            picked = at < 0 ? [id] : [];
            return;
        }
        const next = picked.slice();
        if (at < 0)
            next.push(id);
        else
            next.splice(at, 1);
        picked = next;
    }
    function confirm() {
        const ids = [];
        for (const app of source.installedApps)
            if (picked.indexOf(app.id) >= 0)
                ids.push(app.id);
        chosen(ids);
        close();
    }

    objectName: "appPicker"
    y: parent ? Math.max(16, (parent.height - height) / 2) : 0
    width: 420
    height: parent ? Math.min(520, parent.height - 32) : 520
    padding: DS.spaceXXL
    closePolicy: T.Popup.CloseOnEscape
    onAboutToShow: {
        picked = [];
        filter.text = "";
        source.loadInstalledApps();
    }
    onOpened: filter.forceActiveFocus()

    contentItem: ColumnLayout {
        spacing: DS.spaceL

        Text {
            Layout.fillWidth: true
            text: picker.title
            font: DS.font(DS.Heading)
            color: DS.text
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }
        TavrikField {
            id: filter
            objectName: "appFilter"
            Layout.fillWidth: true
            placeholderText: "Filter"
            Accessible.name: placeholderText
        }
        ListView {
            id: list
            objectName: "appList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: (picker.source.installedApps, picker.source.filteredApps(filter.text))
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
                Accessible.role: picker.multiple ? Accessible.CheckBox : Accessible.RadioButton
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
                            radius: picker.multiple ? DS.radiusSmall : width / 2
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
                text: picker.confirmText
                variant: DSButtonStyle.Primary
                size: DSButtonStyle.Small
                enabled: picker.picked.length > 0
                onClicked: picker.confirm()
            }
        }
    }
}
