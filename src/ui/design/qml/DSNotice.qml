import QtQuick
import QtQuick.Layouts
import Tavrik.Design

// An inline notice: the tone's glyph, then the title in semibold and the
// message after one space, wrapping together as one run.
Rectangle {
    id: notice
    enum Tone {
        Warning,
        Danger,
        Success,
        Info
    }
    property int tone: DSNotice.Info
    property string title
    property string message

    implicitWidth: content.implicitWidth + 24
    implicitHeight: content.implicitHeight + 20
    Layout.fillWidth: true
    radius: DS.radiusCard
    color: [DS.warningSoft, DS.dangerSoft, DS.successSoft, DS.sunken][tone]

    RowLayout {
        id: content
        x: 12
        y: 10
        width: parent.width - 24
        spacing: DS.spaceM

        DSIcon {
            Layout.alignment: Qt.AlignTop
            Layout.topMargin: 1
            symbol: ["icloud.and.arrow.up", "exclamationmark.triangle", "checkmark.circle", "info.circle"][notice.tone]
            size: 15
            color: [DS.warning, DS.danger, DS.success, DS.info][notice.tone]
        }
        Text {
            Layout.fillWidth: true
            text: DS.noticeRun(notice.title, notice.message)
            textFormat: Text.RichText
            font: DS.font(DS.Small)
            lineHeight: font.pixelSize + 2 + 3
            lineHeightMode: Text.FixedHeight
            color: DS.text
            wrapMode: Text.Wrap
        }
    }
}
