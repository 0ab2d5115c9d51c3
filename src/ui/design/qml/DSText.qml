import QtQuick
import Tavrik.Design

// Text in one of the type scale's roles, in the palette's text colour unless
// told otherwise: views name a role instead of a size and weight.
Text {
    property int role: DS.Body

    font: DS.font(role)
    color: DS.text
}
