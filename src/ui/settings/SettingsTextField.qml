import QtQuick
import QtQuick.Layouts
import Tavrik.Design

// The one-line field of a settings card. It takes the width offered up to
// `maximumWidth`; Return reports `submitted`, also for an empty field (the
// card decides). It never trims, checks or clears what was typed.
TavrikField {
    id: field

    property string prompt
    property real maximumWidth: 280
    signal submitted

    placeholderText: prompt
    Layout.fillWidth: true
    Layout.maximumWidth: maximumWidth
    Accessible.name: prompt
    onAccepted: submitted()
}
