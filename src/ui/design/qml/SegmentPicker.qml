import QtQuick
import QtQuick.Templates as T
import Tavrik.Design

// A row of text segments on a recessed track; the one whose value equals
// `selection` sits on a raised tile. It owns no selection: a click only
// reports the segment's value through `select`.
Rectangle {
    id: picker
    // [{ value, title }] in display order; values are distinct.
    property var items: []
    property var selection
    signal select(var value)

    implicitWidth: segments.implicitWidth + 4
    implicitHeight: segments.implicitHeight + 4
    radius: DS.radiusField
    color: DS.sunken

    Row {
        id: segments
        x: 2
        y: 2
        spacing: DS.spaceXXS

        Repeater {
            model: picker.items

            T.AbstractButton {
                id: segment
                required property var modelData
                readonly property bool selected: modelData.value === picker.selection

                text: modelData.title
                padding: 0
                implicitWidth: title.implicitWidth + 20
                implicitHeight: 22
                Accessible.name: text
                onClicked: picker.select(modelData.value)

                background: Item {
                    Rectangle {
                        width: parent.width
                        height: parent.height
                        y: 1
                        radius: 5
                        color: "black"
                        opacity: segment.selected ? 0.08 : 0
                        Behavior on opacity {
                            NumberAnimation {
                                duration: DS.standardDuration
                                easing.type: Easing.OutCubic
                            }
                        }
                    }
                    Rectangle {
                        anchors.fill: parent
                        radius: 5
                        color: DS.surface
                        opacity: segment.selected ? 1 : 0
                        Behavior on opacity {
                            NumberAnimation {
                                duration: DS.standardDuration
                                easing.type: Easing.OutCubic
                            }
                        }
                    }
                }
                contentItem: Text {
                    id: title
                    text: segment.text
                    font: Qt.font({
                        "family": DS.font(DS.Small).family,
                        "pixelSize": 12,
                        "weight": Font.Medium
                    })
                    color: segment.selected ? DS.text : DS.textSecondary
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    maximumLineCount: 1
                    textFormat: Text.PlainText
                    Behavior on color {
                        ColorAnimation {
                            duration: DS.standardDuration
                            easing.type: Easing.OutCubic
                        }
                    }
                }
            }
        }
    }
}
