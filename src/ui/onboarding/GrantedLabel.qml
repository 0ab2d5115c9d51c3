import QtQuick
import Tavrik.Design

// What a row shows once its permission is granted.
DSBadge {
    objectName: "grantedLabel"
    text: "Granted"
    tone: DSBadge.Success
}
