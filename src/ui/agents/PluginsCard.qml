import QtQuick
import QtQuick.Layouts
import Tavrik.Design
import Tavrik.Agents

// The plugins card: what a plugin is, one row per plugin and per folder that
// cannot be loaded (or the empty text), the last feedback line, and the
// buttons. The review sheet opens over the window. The list is read again
// whenever the card is shown.
DSGroup {
    id: root

    required property PluginsCardModel model

    label: model.title
    Component.onCompleted: model.reload()
    onVisibleChanged: if (visible) model.reload()

    Text {
        objectName: "pluginsIntroduction"
        Layout.fillWidth: true
        text: root.model.introduction
        font: DS.font(DS.Small)
        lineHeight: font.pixelSize + 1 + 3
        lineHeightMode: Text.FixedHeight
        color: DS.textSecondary
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
    }

    Text {
        objectName: "pluginsEmpty"
        visible: root.model.plugins.count === 0
        Layout.fillWidth: true
        text: root.model.emptyText
        font: DS.font(DS.Small)
        color: DS.textTertiary
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
    }

    // Rows reach 8 past the box's content on each side, like a list.
    ColumnLayout {
        objectName: "pluginList"
        visible: root.model.plugins.count > 0
        Layout.fillWidth: true
        Layout.leftMargin: -DS.spaceM
        Layout.rightMargin: -DS.spaceM
        spacing: 0

        Repeater {
            model: root.model.plugins

            PluginRow {
                card: root.model
                Layout.fillWidth: true
            }
        }
    }

    Text {
        objectName: "pluginsMessage"
        visible: root.model.hasMessage
        Layout.fillWidth: true
        text: root.model.message
        font: DS.font(DS.Small)
        color: DS.textSecondary
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: DS.spaceM

        DSButton {
            objectName: "installButton"
            visible: root.model.canInstall
            text: "Install folder\u2026"
            variant: DSButtonStyle.Secondary
            size: DSButtonStyle.Small
            onClicked: root.model.install()
        }
        DSButton {
            objectName: "galleryButton"
            visible: root.model.canBrowseGallery
            text: "Browse the gallery"
            variant: DSButtonStyle.Quiet
            size: DSButtonStyle.Small
            onClicked: root.model.browseGallery()
        }
        DSButton {
            objectName: "openFolderButton"
            visible: root.model.canOpenFolder
            text: "Open plugins folder"
            variant: DSButtonStyle.Quiet
            size: DSButtonStyle.Small
            onClicked: root.model.openPluginsFolder()
        }
        Item {
            Layout.fillWidth: true
        }
        DSButton {
            objectName: "reloadButton"
            text: "Reload"
            variant: DSButtonStyle.Quiet
            size: DSButtonStyle.Small
            onClicked: root.model.reload()
        }
    }

    PluginReviewSheet {
        review: root.model.review
    }
}
