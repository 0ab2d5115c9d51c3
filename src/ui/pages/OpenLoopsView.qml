import QtQuick
import QtQuick.Layouts
import Tavrik.Design

// The Life page's open-loops tab: a search row, then either the empty state
// or the promises by due bucket, the customer requests grouped across
// meetings (with sending a group to Linear) and the decisions. `model` is an
// OpenLoopsModel; without one the tab shows nothing. Each time the tab comes
// on screen it starts afresh and loads. The page around it scrolls.
Item {
    id: root
    property var model: null

    implicitWidth: 480
    implicitHeight: loader.item ? loader.item.implicitHeight : 0
    Component.onCompleted: if (model && visible)
        model.appear()
    Component.onDestruction: if (model)
        model.disappear()
    onVisibleChanged: {
        if (!model)
            return;
        if (visible)
            model.appear();
        else
            model.disappear();
    }

    Loader {
        id: loader
        width: parent.width
        active: root.model !== null
        sourceComponent: ColumnLayout {
            id: page
            readonly property var loops: root.model

            spacing: DS.spaceXXXL

            RowLayout {
                Layout.fillWidth: true
                spacing: DS.spaceL

                TavrikField {
                    objectName: "openLoopsSearch"
                    Layout.fillWidth: true
                    placeholderText: "Search promises and decisions\u2026"
                    text: page.loops.query
                    onTextEdited: page.loops.query = text
                }
                TavrikCheckbox {
                    objectName: "showDone"
                    Layout.minimumWidth: implicitWidth
                    text: "Show done"
                    checked: page.loops.showDone
                    onToggled: page.loops.showDone = checked
                }
            }

            DSEmptyState {
                objectName: "openLoopsEmpty"
                Layout.fillWidth: true
                visible: page.loops.ready && page.loops.empty
                symbol: "checklist"
                title: "No open loops yet"
                message: "Decisions and action items from your meeting summaries collect here, with who promised what and by when."
            }

            ColumnLayout {
                objectName: "promisesSection"
                Layout.fillWidth: true
                visible: page.loops.ready && !page.loops.empty
                spacing: DS.spaceM

                DSSectionHeader {
                    title: "Promises"
                }
                Repeater {
                    model: page.loops.buckets
                    ColumnLayout {
                        required property var modelData
                        objectName: "bucket"
                        Layout.fillWidth: true
                        spacing: 0

                        DSGroupLabel {
                            objectName: "bucketTitle"
                            Layout.fillWidth: true
                            Layout.topMargin: DS.spaceM
                            Layout.leftMargin: DS.spaceL
                            Layout.rightMargin: DS.spaceL
                            text: parent.modelData.title
                        }
                        Repeater {
                            model: parent.modelData.rows
                            OpenLoopsPromiseRow {
                                required property var modelData
                                entry: modelData
                                onToggled: done => page.loops.setDone(modelData.index, done)
                            }
                        }
                    }
                }
            }

            ColumnLayout {
                objectName: "requestsSection"
                Layout.fillWidth: true
                visible: page.loops.ready && !page.loops.empty && page.loops.hasRequestGroups
                spacing: DS.spaceXS

                DSSectionHeader {
                    title: "Customer requests"
                    Text {
                        text: "From what others asked for in your meetings"
                        font: DS.font(DS.Caption)
                        color: DS.textTertiary
                        textFormat: Text.PlainText
                    }
                }
                DSNotice {
                    objectName: "sentNotice"
                    visible: page.loops.sendResult.length > 0
                    Layout.topMargin: DS.spaceXS
                    Layout.bottomMargin: DS.spaceXS
                    tone: DSNotice.Success
                    title: page.loops.sendResult
                }
                DSNotice {
                    objectName: "notSentNotice"
                    visible: page.loops.sendError.length > 0
                    Layout.topMargin: DS.spaceXS
                    Layout.bottomMargin: DS.spaceXS
                    tone: DSNotice.Danger
                    title: "Not sent."
                    message: page.loops.sendError
                }
                Repeater {
                    model: page.loops.requestRows
                    OpenLoopsRequestRow {
                        required property var modelData
                        entry: modelData
                        sendable: page.loops.linearConnected
                        onSendClicked: page.loops.askToSend(modelData.row)
                    }
                }
                DSConfirmSheet {
                    objectName: "linearConfirm"
                    shown: page.loops.sending && page.loops.ready && !page.loops.empty && page.loops.hasRequestGroups
                    title: "Send this request to Linear?"
                    message: page.loops.sendingMessage
                    confirmText: "Send"
                    destructive: false
                    onConfirmed: page.loops.confirmSend()
                    onDismissed: page.loops.dismissSend()
                }
            }

            ColumnLayout {
                objectName: "decisionsSection"
                Layout.fillWidth: true
                visible: page.loops.decisionRows.length > 0
                spacing: DS.spaceXS

                DSSectionHeader {
                    title: "Decisions"
                }
                Repeater {
                    model: page.loops.decisionRows
                    OpenLoopsDecisionRow {
                        required property var modelData
                        entry: modelData
                    }
                }
            }
        }
    }
}
