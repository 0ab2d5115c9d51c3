import QtQuick
import Tavrik.Design

// The actions on the moment shown, floating over the bottom of the frame.
DSCard {
    id: bar
    required property var model

    signal openRequested
    signal askRequested
    signal forgetRequested

    cornerRadius: 14
    implicitWidth: row.implicitWidth + 8
    implicitHeight: row.implicitHeight + 8

    Row {
        id: row
        x: 4
        y: 4
        spacing: DS.spaceXXS

        DSButton {
            objectName: "openAction"
            visible: bar.model.entry.url ? true : bar.model.moment.canOpenApp
            variant: DSButtonStyle.Quiet
            size: DSButtonStyle.Small
            symbol: "arrow.up.forward.app"
            text: bar.model.entry.url ? "Open in browser" : "Open app"
            onClicked: bar.openRequested()
        }
        DSButton {
            variant: DSButtonStyle.Quiet
            size: DSButtonStyle.Small
            symbol: "text.viewfinder"
            text: bar.model.text.textMode ? "Done" : "Select text"
            onClicked: bar.model.text.toggleTextMode()
        }
        DSButton {
            visible: bar.model.text.textMode
            variant: DSButtonStyle.Quiet
            size: DSButtonStyle.Small
            symbol: "doc.on.doc"
            text: "Copy all"
            onClicked: bar.model.text.copyAllText()
        }
        DSButton {
            variant: DSButtonStyle.Quiet
            size: DSButtonStyle.Small
            symbol: "bubble.left"
            text: "Ask about this"
            onClicked: {
                if (bar.model.hasEntry)
                    bar.model.select(bar.model.entry.capturedAt, 900)
                bar.askRequested()
            }
        }
        DSButton {
            variant: DSButtonStyle.Quiet
            size: DSButtonStyle.Small
            symbol: bar.model.moment.currentPinned ? "pin.fill" : "pin"
            text: bar.model.moment.currentPinned ? "Pinned" : "Pin"
            onClicked: bar.model.moment.togglePin()
        }
        DSButton {
            objectName: "noteAction"
            visible: bar.model.moment.canNote
            variant: DSButtonStyle.Quiet
            size: DSButtonStyle.Small
            symbol: "note.text"
            text: bar.model.moment.currentNote.length > 0 ? "Edit note" : "Note"
            onClicked: bar.model.moment.editNote()
        }
        DSButton {
            objectName: "compareAction"
            variant: DSButtonStyle.Quiet
            size: DSButtonStyle.Small
            symbol: "arrow.left.arrow.right"
            text: bar.model.compare.hasCompareBase ? "Compare: new base" : "Compare from here"
            onClicked: bar.model.compare.setCompareBase()
        }
        DSButton {
            variant: DSButtonStyle.Quiet
            size: DSButtonStyle.Small
            objectName: "forgetAction"
            symbol: "trash"
            text: "Forget"
            onClicked: bar.forgetRequested()
        }
    }
}
