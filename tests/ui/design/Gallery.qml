import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrik.Design

// Every component of the design system in its states, for review pictures.
Rectangle {
    id: gallery
    width: 1200
    height: Math.max(column.implicitHeight, second.implicitHeight) + 48
    color: DS.background

    // Once the gallery is in a window: popups open only there.
    function openLists() {
        openPicker.popup.open()
        openMenu.clicked()
        openTip.open()
    }

    component Caption: Text {
        font: DS.font(DS.Caption)
        color: DS.textTertiary
        Layout.topMargin: 6
    }

    ColumnLayout {
        id: column
        x: 24
        y: 24
        width: 560
        spacing: 10

        DSPageHeader {
            title: "Design system"
            subtitle: "Every control, button, layout view and indicator in its states, in the current appearance. The subtitle wraps onto a second line when it is long."
            DSButton {
                text: "Cancel"
            }
            DSButton {
                text: "Save"
                variant: DSButtonStyle.Primary
            }
        }
        DSSectionHeader {
            title: "Buttons"
            DSBadge {
                text: "4"
                tone: DSBadge.Accent
            }
        }
        Caption {
            text: "idle · hover · pressed · disabled"
        }
        Repeater {
            model: [DSButtonStyle.Primary, DSButtonStyle.Secondary, DSButtonStyle.Quiet, DSButtonStyle.Danger]
            RowLayout {
                required property int modelData
                spacing: 8
                DSButton {
                    text: ["Primary", "Secondary", "Quiet", "Danger"][parent.modelData]
                    variant: parent.modelData
                }
                DSButton {
                    text: "Hover"
                    variant: parent.modelData
                    hover: true
                }
                DSButton {
                    text: "Pressed"
                    variant: parent.modelData
                    down: true
                }
                DSButton {
                    text: "Disabled"
                    variant: parent.modelData
                    enabled: false
                }
                DSButton {
                    text: "Search"
                    symbol: "magnifyingglass"
                    variant: parent.modelData
                }
            }
        }
        RowLayout {
            spacing: 8
            DSButton {
                text: "Small"
                size: DSButtonStyle.Small
            }
            DSButton {
                text: "Regular"
            }
            DSButton {
                text: "Large"
                size: DSButtonStyle.Large
                variant: DSButtonStyle.Primary
            }
            DSButton {
                Layout.maximumWidth: 120
                text: "A long title that is cut"
            }
        }
        DSButton {
            expands: true
            text: "Expands across the container"
            symbol: "plus"
        }
        Caption {
            text: "pill buttons"
        }
        RowLayout {
            spacing: 8
            PillButton {
                text: "Primary"
            }
            PillButton {
                text: "Secondary"
                variant: PillButtonStyle.Secondary
            }
            PillButton {
                text: "Ghost"
                variant: PillButtonStyle.Ghost
            }
            PillButton {
                text: "Ghost hover"
                variant: PillButtonStyle.Ghost
                hover: true
            }
            PillButton {
                text: "Small"
                size: PillButtonStyle.Small
                variant: PillButtonStyle.Secondary
            }
        }
        Caption {
            text: "icon buttons: idle · hover · on · disabled · small"
        }
        RowLayout {
            spacing: 8
            DSIconButton {
                symbol: "gearshape"
                label: "Settings"
            }
            DSIconButton {
                symbol: "pin"
                label: "Pin"
                hover: true
            }
            DSIconButton {
                symbol: "sparkles"
                label: "Ask"
                isOn: true
            }
            DSIconButton {
                symbol: "trash"
                label: "Delete"
                enabled: false
            }
            DSIconButton {
                symbol: "doc.on.doc"
                label: "Copy"
                small: true
            }
            DSIconButton {
                symbol: "xmark"
                label: "Close"
                small: true
                hover: true
            }
        }
        Caption {
            text: "segment picker"
        }
        RowLayout {
            spacing: 12
            SegmentPicker {
                items: [{
                        "value": 7,
                        "title": "7 days"
                    }, {
                        "value": 30,
                        "title": "30 days"
                    }, {
                        "value": 0,
                        "title": "Forever"
                    }]
                selection: 30
            }
            SegmentPicker {
                items: [{
                        "value": "a",
                        "title": "None selected"
                    }, {
                        "value": "b",
                        "title": "B"
                    }]
                selection: "z"
            }
        }
        Caption {
            text: "controls"
        }
        RowLayout {
            spacing: 16
            Switch {
                checked: false
            }
            Switch {
                checked: true
            }
            Switch {
                checked: true
                enabled: false
            }
            CheckBox {
                text: "Off"
            }
            CheckBox {
                text: "On"
                checked: true
            }
            CheckBox {
                text: "Disabled"
                checked: true
                enabled: false
            }
        }
        RowLayout {
            spacing: 8
            TextField {
                Layout.preferredWidth: 180
                placeholderText: "Search your memory"
            }
            TextField {
                Layout.preferredWidth: 180
                text: "Typed text"
            }
            ComboBox {
                model: ["English", "Türkçe"]
            }
        }
        RowLayout {
            spacing: 8
            TavrikPicker {
                options: [{
                        "value": 1,
                        "title": "Every second"
                    }, {
                        "value": 2,
                        "title": "Every two seconds"
                    }]
                selection: 2
            }
            TavrikPicker {
                options: [{
                        "value": 1,
                        "title": "One"
                    }]
                selection: 9
            }
            TavrikPicker {
                variant: TavrikMenuStyle.Quiet
                options: [{
                        "value": 1,
                        "title": "Quiet picker"
                    }]
                selection: 1
            }
        }
        RowLayout {
            spacing: 8
            TavrikMenu {
                text: "Menu hovered"
                hover: true
            }
            TavrikMenu {
                text: "Menu"
            }
            TavrikMenu {
                text: "Quiet, no chevron"
                variant: TavrikMenuStyle.Quiet
                chevron: false
                hover: true
            }
        }
        Caption {
            text: "open lists: picker · menu · tooltip"
        }
        Row {
            spacing: 120
            Layout.preferredHeight: 130
            TavrikPicker {
                id: openPicker
                options: [{
                        "value": "en",
                        "title": "English"
                    }, {
                        "value": "tr",
                        "title": "Türkçe"
                    }, {
                        "value": "auto",
                        "title": "Detect the language"
                    }]
                selection: "tr"
            }
            TavrikMenu {
                id: openMenu
                text: "Actions"
                menu: Menu {
                    MenuItem {
                        text: "Copy text"
                    }
                    MenuItem {
                        text: "Pinned"
                        checkable: true
                        checked: true
                    }
                    MenuItem {
                        text: "Delete"
                        enabled: false
                    }
                }
            }
            DSIconButton {
                symbol: "sparkles"
                label: "Ask"
                hover: true
                ToolTip {
                    id: openTip
                    x: 0
                    y: parent.height + 4
                    text: "Ask about this moment"
                }
            }
        }
    }

    ColumnLayout {
        id: second
        x: 616
        y: 24
        width: 560
        spacing: 10

        DSSectionHeader {
            title: "Layout views"
            DSButton {
                text: "Action"
                size: DSButtonStyle.Small
            }
        }
        DSGroup {
            label: "Capture"
            DSSettingRow {
                title: "Record the screen"
                detail: "Captures one frame every two seconds while you work, and keeps it only on this computer."
                Switch {
                    checked: true
                }
            }
            DSDivider {}
            DSSettingRow {
                title: "Frame interval"
                TavrikPicker {
                    options: [{
                            "value": 2,
                            "title": "2 seconds"
                        }]
                    selection: 2
                }
            }
        }
        DSGroup {
            DSListRow {
                title: "Selected row with a subtitle"
                subtitle: "Secondary line"
                isSelected: true
                leading: DSRowTile {
                    symbol: "clock"
                    tint: DS.tints[DS.tintIndex("Notes")]
                }
                trailing: DSBadge {
                    text: "12"
                }
            }
            DSListRow {
                title: "Hovered row whose title is far too long to fit on one line and is therefore cut at the end"
                hover: true
                leading: DSRowTile {
                    symbol: "tray"
                    tint: DS.tints[DS.tintIndex("Mail")]
                }
            }
            DSListRow {
                title: "Empty subtitle keeps the taller row"
                subtitle: ""
            }
        }
        DSCard {
            Layout.fillWidth: true
            implicitHeight: 56
            Text {
                x: 16
                y: 18
                text: "A card on the surface colour"
                font: DS.font(DS.Body)
                color: DS.text
            }
        }
        DSEmptyState {
            Layout.fillWidth: true
            symbol: "magnifyingglass"
            title: "Nothing found"
            message: "No memory matches these words. Try fewer words, or a longer period."
            DSButton {
                text: "Clear filters"
            }
        }
        DSSectionHeader {
            title: "Indicators"
        }
        Flow {
            Layout.fillWidth: true
            spacing: 6
            DSChip {
                text: "Off"
            }
            DSChip {
                text: "On"
                isOn: true
            }
            DSChip {
                text: "Swatch and glyph"
                symbol: "pin"
                color: DS.tints[3]
            }
            DSChip {
                text: "On with swatch"
                symbol: "pin"
                color: DS.tints[3]
                isOn: true
            }
            DSBadge {
                text: ""
            }
            DSBadge {
                text: "3"
            }
            DSBadge {
                text: "New"
                tone: DSBadge.Success
            }
            DSBadge {
                text: "Slow"
                tone: DSBadge.Warning
            }
            DSBadge {
                text: "Failed"
                tone: DSBadge.Danger
            }
            DSBadge {
                text: "128"
                tone: DSBadge.Accent
            }
            DSKeys {
                keys: DS.keyCaps("⌘⇧K")
            }
            DSKeys {
                keys: DS.keyCaps("⌥Space")
            }
            DSRecordingDot {}
        }
        DSNotice {
            tone: DSNotice.Warning
            title: "Backup pending."
            message: "The last backup did not finish; it will be tried again tonight."
        }
        DSNotice {
            tone: DSNotice.Danger
            title: "Storage could not be opened."
        }
        DSNotice {
            tone: DSNotice.Success
            title: "Saved."
            message: "Everything is up to date."
        }
        DSNotice {
            tone: DSNotice.Info
            title: "Tip:"
            message: "Press the shortcut twice to open Rewind at this moment, with <b>markup</b> shown as typed."
        }
    }
}
