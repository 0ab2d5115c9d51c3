import QtQuick
import Tavrik.Meetings

// The meetings window's content; the list and the meeting page come here.
Item {
    id: root
    required property MeetingsViewModel model
}
