import QtQuick
import QtQuick.Templates as T
import Tavrik.Design

// A small capsule switch. Its text is never drawn (the surrounding row
// shows the title); 10 of empty room precede the 32 x 18 track, and only
// the track takes clicks.
T.Switch {
    id: control

    padding: 0
    spacing: DS.spaceML
    implicitWidth: spacing + 32
    implicitHeight: 18
    containmentMask: track
    Accessible.description: checked ? qsTr("On") : qsTr("Off")
    // A screen reader's press or toggle flips the switch as a click does,
    // toggled() included, which is what the views store the value on (by
    // themselves the two would only set `checked` or only click).
    Accessible.onPressAction: flipByAccessibility()
    Accessible.onToggleAction: flipByAccessibility()

    function flipByAccessibility() {
        if (!control.enabled)
            return;
        control.toggle();
        control.toggled();
    }

    indicator: Rectangle {
        id: track
        x: control.spacing
        y: (control.height - height) / 2
        width: 32
        height: 18
        radius: 9
        // Disabled: a faint track with a knob of the state's own colour, so it
        // reads as neither an enabled "on" nor "off" yet still tells which
        // it is, the knob at least 3:1 against its track in both appearances
        // (a fade of the whole switch put a grey knob on a grey-brown track).
        readonly property color stateColor: control.checked ? DS.accentStrong : DS.inactive
        color: control.enabled ? (control.checked ? DS.accentStrong : Qt.rgba(DS.inactive.r, DS.inactive.g, DS.inactive.b, 0.7))
                               : Qt.rgba(stateColor.r, stateColor.g, stateColor.b, 0.25)
        Behavior on color {
            ColorAnimation {
                duration: DS.standardDuration
                easing.type: Easing.OutCubic
            }
        }

        Item {
            id: knob
            x: control.checked ? track.width - 16 : 2
            y: 2
            width: 14
            height: 14
            Behavior on x {
                NumberAnimation {
                    duration: DS.standardDuration
                    easing.type: Easing.OutCubic
                }
            }
            Rectangle {
                visible: control.enabled
                y: 1
                width: 14
                height: 14
                radius: width / 2
                color: "black"
                opacity: 0.18
            }
            Rectangle {
                width: 14
                height: 14
                radius: width / 2
                color: control.enabled ? "white" : control.checked ? DS.accentStrong : DS.textTertiary
            }
        }
    }
    contentItem: Item {}
}
