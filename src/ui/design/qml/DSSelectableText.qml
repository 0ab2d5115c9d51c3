import QtQuick
import Tavrik.Design

// Text the reader can select and copy but not change: wrapped, plain unless
// a view says otherwise, in the reading role, selected in the accent tint.
TextEdit {
    readOnly: true
    selectByMouse: true
    wrapMode: TextEdit.Wrap
    textFormat: TextEdit.PlainText
    font: DS.font(DS.Reading)
    color: DS.text
    selectionColor: DS.accentSoft
    selectedTextColor: DS.text
}
