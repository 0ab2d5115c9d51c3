import QtQuick
import QtQuick.Controls as C
import QtQuick.Layouts
import QtQuick.Templates as T
import Tavrik.Design
import Tavrik.Recorder
import Tavrik.Sharing

// The home window's recordings section: the header with the record button,
// then either the empty state or the grid of recordings (newest first), with
// the delete confirmation and the share sheet. The home window makes a new
// `model` for each showing; the list it shows outlives the page.
Rectangle {
    id: page
    required property RecordingsPageModel model

    // Adaptive columns 230 to 320 wide, 16 apart.
    readonly property int spacing: 16
    readonly property int contentWidth: Math.max(0, width - 64)
    readonly property int columns: Math.max(1, Math.floor((contentWidth + spacing) / (230 + spacing)))
    readonly property real cardWidth: Math.min(320, (contentWidth + spacing) / columns - spacing)

    color: DS.background
    Component.onCompleted: model.appear()

    GridView {
        id: grid
        objectName: "recordingsGrid"
        anchors.fill: parent
        leftMargin: 32
        rightMargin: 32
        bottomMargin: 32
        topMargin: 32
        cellWidth: page.cardWidth + page.spacing
        // Room for a title on two lines.
        cellHeight: 216 + page.spacing
        // Cards are made as they scroll into view.
        cacheBuffer: 0
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        C.ScrollBar.vertical: C.ScrollBar {
            policy: C.ScrollBar.AsNeeded
        }
        model: page.model.recordings

        header: Column {
            width: page.contentWidth
            spacing: 24
            bottomPadding: 24

            DSPageHeader {
                width: parent.width
                title: "Recordings"
                subtitle: "Screen recordings you made. They stay on this computer until you upload one to your library."

                DSButton {
                    objectName: "headerRecordButton"
                    visible: !page.model.empty && page.model.canRecord
                    text: "Record screen"
                    symbol: "record.circle"
                    variant: DSButtonStyle.Primary
                    size: DSButtonStyle.Regular
                    C.ToolTip.text: page.model.recordHelp
                    C.ToolTip.visible: hovered
                    C.ToolTip.delay: 600
                    onClicked: page.model.recordScreen()
                }
            }

            DSEmptyState {
                objectName: "emptyState"
                visible: page.model.empty
                width: parent.width
                symbol: "play.rectangle"
                title: "No recordings yet"
                message: page.model.emptyMessage

                DSButton {
                    objectName: "emptyRecordButton"
                    visible: page.model.canRecord
                    text: "Record screen"
                    symbol: "record.circle"
                    variant: DSButtonStyle.Primary
                    size: DSButtonStyle.Large
                    onClicked: page.model.recordScreen()
                }
                DSKeys {
                    objectName: "recordKeys"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: page.model.canRecord && page.model.shortcutKeys.length > 0
                    keys: page.model.shortcutKeys
                }
            }
        }

        delegate: Item {
            width: grid.cellWidth
            height: grid.cellHeight
            RecordingCard {
                objectName: "recordingCard"
                width: page.cardWidth
                height: 216
                pageModel: page.model
                recordingId: model.recordingId
                title: model.title
                durationText: model.durationText
                dateText: model.dateText
                uploaded: model.uploaded
                thumbnail: model.thumbnail
            }
        }
    }

    DSConfirmSheet {
        objectName: "deleteConfirm"
        shown: page.model.confirmingDelete
        title: "Delete this recording?"
        message: page.model.deleteMessage
        confirmText: "Delete"
        destructive: true
        onConfirmed: page.model.confirmDelete()
        onDismissed: page.model.cancelDelete()
    }

    DSSheet {
        id: sheet
        objectName: "shareSheet"
        visible: page.model.sharing
        width: 600
        padding: DS.spaceXXL
        closePolicy: T.Popup.CloseOnEscape
        onClosed: page.model.closeShare()

        contentItem: ColumnLayout {
            spacing: DS.spaceL
            RowLayout {
                Layout.fillWidth: true
                Text {
                    objectName: "shareSheetTitle"
                    Layout.fillWidth: true
                    text: page.model.sharingTitle
                    font: DS.font(DS.Heading)
                    color: DS.text
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    textFormat: Text.PlainText
                }
                DSButton {
                    objectName: "shareSheetDone"
                    text: "Done"
                    variant: DSButtonStyle.Secondary
                    size: DSButtonStyle.Small
                    onClicked: sheet.close()
                }
            }
            // A new panel each time the sheet opens.
            Loader {
                Layout.fillWidth: true
                active: page.model.sharePanel !== null
                sourceComponent: LibraryShareView {
                    model: page.model.sharePanel
                }
            }
        }
    }
}
