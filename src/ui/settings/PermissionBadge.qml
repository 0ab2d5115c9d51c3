import QtQuick
import Tavrik.Design

// Whether a permission is there: "Granted" or "Not granted".
DSBadge {
    property bool granted

    text: granted ? "Granted" : "Not granted"
    tone: granted ? DSBadge.Success : DSBadge.Warning
}
