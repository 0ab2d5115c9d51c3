import QtQuick
import Tavrik.Design

// The result window's content; a placeholder until the real view lands.
Rectangle {
    property QtObject model

    color: DS.background
}
