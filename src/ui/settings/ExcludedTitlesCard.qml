import QtQuick
import Tavrik.Settings

// The "Excluded window titles" card: words that keep a window out.
TypedExclusionCard {
    title: "Excluded window titles"
    note: "Windows whose title contains one of these words are never captured, in any app: a client's name, “Confidential”, a project code. Case and accents do not matter."
    prompt: "Confidential"
    addText: "Add word"
    symbol: "macwindow"
}
