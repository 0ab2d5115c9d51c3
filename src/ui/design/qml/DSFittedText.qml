import QtQuick
import QtQuick.Templates as T
import Tavrik.Design

// A title that fits its width: it wraps onto at most `maximumLineCount`
// lines, then ends in an ellipsis, and while it is cut the pointer over it
// shows the whole text.
DSText {
    id: fitted

    wrapMode: Text.Wrap
    maximumLineCount: 2
    elide: Text.ElideRight
    textFormat: Text.PlainText

    HoverHandler {
        id: pointer
    }
    T.ToolTip.text: text
    T.ToolTip.visible: truncated && pointer.hovered
    T.ToolTip.delay: 600
}
