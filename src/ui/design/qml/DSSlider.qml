import QtQuick
import QtQuick.Templates as T
import Tavrik.Design

// A position slider: a thin track filled in the accent up to the handle,
// in the palette of either appearance.
T.Slider {
    id: slider

    implicitWidth: 200
    implicitHeight: 16
    opacity: enabled ? 1 : 0.4

    background: Rectangle {
        x: slider.leftPadding
        y: (slider.height - height) / 2
        width: slider.availableWidth
        height: 4
        radius: DS.radiusTiny
        color: DS.border
        Rectangle {
            width: slider.visualPosition * parent.width
            height: parent.height
            radius: DS.radiusTiny
            color: DS.accent
        }
    }
    handle: Rectangle {
        x: slider.leftPadding + slider.visualPosition * (slider.availableWidth - width)
        y: (slider.height - height) / 2
        width: 12
        height: 12
        radius: DS.radiusControl
        color: DS.surface
        border.color: DS.borderStrong
    }
}
