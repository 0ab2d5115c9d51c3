import QtQuick
import QtQuick.Layouts
import Tavrik.Design

// One decision: its wording, which can be selected and copied, over the
// meeting it was made in. Done or not, it looks the same.
ColumnLayout {
    id: row
    // A row of OpenLoopsModel.decisionRows.
    required property var entry

    objectName: "decisionRow"
    Layout.fillWidth: true
    Layout.leftMargin: DS.spaceL
    Layout.rightMargin: DS.spaceL
    Layout.topMargin: DS.spaceM
    Layout.bottomMargin: DS.spaceM
    spacing: DS.spaceXXS

    DSSelectableText {
        objectName: "decisionText"
        Layout.fillWidth: true
        text: row.entry.text
        font: DS.font(DS.Body)
    }
    DSSelectableText {
        objectName: "decisionSource"
        Layout.fillWidth: true
        text: row.entry.source
        font: DS.font(DS.Small)
        color: DS.textSecondary
    }
}
