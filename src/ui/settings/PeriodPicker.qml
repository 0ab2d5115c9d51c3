import QtQuick
import Tavrik.Design

// The report cards' period: today, seven days and, where the card offers it,
// thirty. Choosing one reloads the card's report.
SegmentPicker {
    required property var report
    property bool offersMonth: false

    objectName: "periodPicker"
    items: offersMonth ? [{ "value": 1, "title": "Today" }, { "value": 7, "title": "7 days" }, { "value": 30, "title": "30 days" }]
                       : [{ "value": 1, "title": "Today" }, { "value": 7, "title": "7 days" }]
    selection: report.days
    onSelect: value => report.days = value
}
