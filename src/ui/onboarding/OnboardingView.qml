import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrik.Design
import Tavrik.Onboarding

// The first-run window's content: the full-window welcome, then the numbered
// steps in three bands (counter and progress, the step, the footer). Each
// step's view is made afresh when its step comes on screen and slides in
// from the side the flow moves towards. The permission poll runs while the
// window is on screen.
Rectangle {
    id: root

    required property OnboardingViewModel model
    readonly property OnboardingFlow flow: model.flow
    readonly property bool welcome: flow.step === OnboardingFlow.Welcome
    readonly property bool shown: root.PipAnimations.active
    property Item current: null

    color: DS.background
    implicitWidth: 620
    implicitHeight: 780

    onShownChanged: shown ? model.appeared() : model.disappeared()
    Component.onCompleted: {
        if (shown)
            model.appeared()
        showStep(false)
    }
    Component.onDestruction: model.disappeared()

    Connections {
        target: root.flow
        function onStepChanged() {
            root.showStep(root.PipAnimations.active)
        }
    }

    // Return presses the default button: Continue, or "Get started".
    Shortcut {
        sequences: ["Return", "Enter"]
        onActivated: root.welcome ? root.model.start() : root.model.advance()
    }

    function stepComponent(step) {
        switch (step) {
        case OnboardingFlow.Permissions:
            return permissionsStep
        case OnboardingFlow.Privacy:
            return privacyStep
        case OnboardingFlow.Model:
            return modelStep
        case OnboardingFlow.Meetings:
            return meetingsStep
        case OnboardingFlow.Connect:
            return connectStep
        case OnboardingFlow.Ready:
            return readyStep
        }
        return null
    }

    function showStep(animated) {
        const leaving = current
        current = null
        if (leaving) {
            if (animated) {
                leaving.opacity = 0
                leaving.destroy(DS.springDuration)
            } else {
                leaving.destroy()
            }
        }
        const made = stepComponent(flow.step)
        if (!made)
            return
        const shift = flow.forward ? 24 : -24
        const item = slot.createObject(stepArea, {
                                           "y": 0,
                                           "animated": animated,
                                           "shift": animated ? shift : 0,
                                           "opacity": animated ? 0 : 1
                                       })
        made.createObject(item, {
                              "width": Qt.binding(() => item.width)
                          })
        item.shift = 0
        item.opacity = 1
        current = item
    }

    // A step's wrapper: slides and fades; the old one only fades.
    Component {
        id: slot
        Item {
            id: wrapper
            property bool animated: false
            property real shift: 0
            x: shift
            width: stepArea.width
            implicitHeight: children.length > 0 ? children[0].implicitHeight : 0
            Behavior on shift {
                enabled: wrapper.animated
                NumberAnimation {
                    duration: DS.springDuration
                    easing.type: Easing.OutCubic
                }
            }
            Behavior on opacity {
                enabled: wrapper.animated
                NumberAnimation {
                    duration: DS.springDuration
                    easing.type: Easing.OutCubic
                }
            }
        }
    }

    Component {
        id: permissionsStep
        PermissionsStep {
            onboarding: root.model
        }
    }
    Component {
        id: privacyStep
        PrivacyStep {
            onboarding: root.model
        }
    }
    Component {
        id: modelStep
        ModelStep {
            onboarding: root.model
        }
    }
    Component {
        id: meetingsStep
        MeetingsStep {
            onboarding: root.model
        }
    }
    Component {
        id: connectStep
        ConnectStep {
            onboarding: root.model
        }
    }
    Component {
        id: readyStep
        ReadyStep {
            onboarding: root.model
        }
    }

    WelcomeStep {
        objectName: "welcome"
        anchors.fill: parent
        onboarding: root.model
        visible: opacity > 0
        opacity: root.welcome ? 1 : 0
        Behavior on opacity {
            enabled: root.PipAnimations.active
            NumberAnimation {
                duration: DS.springDuration
                easing.type: Easing.OutCubic
            }
        }
    }

    ColumnLayout {
        objectName: "steps"
        anchors.fill: parent
        anchors.leftMargin: 48
        anchors.rightMargin: 48
        anchors.topMargin: 32
        spacing: 0
        visible: opacity > 0
        opacity: root.welcome ? 0 : 1
        Behavior on opacity {
            enabled: root.PipAnimations.active
            NumberAnimation {
                duration: DS.springDuration
                easing.type: Easing.OutCubic
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 8
            Text {
                objectName: "counter"
                text: root.model.counterText
                font.pixelSize: 11
                font.weight: Font.Medium
                color: DS.textTertiary
                textFormat: Text.PlainText
                Accessible.ignored: true
            }
            OnboardingProgress {
                objectName: "progress"
                Layout.fillWidth: true
                step: root.model.stepNumber
                count: root.model.stepCount
                label: root.model.counterText
            }
        }

        // Each step sits 32 below the header band, and scrolls under a
        // clear edge there rather than up to the counter; a hairline at
        // either edge says there is more of the step beyond it.
        ScrollView {
            id: scroller
            objectName: "stepScroller"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.topMargin: 32
            contentWidth: availableWidth
            contentHeight: stepArea.implicitHeight
            clip: true
            ScrollBar.vertical.policy: ScrollBar.AlwaysOff
            ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

            Item {
                id: stepArea
                objectName: "stepArea"
                width: scroller.availableWidth
                // Room under the last card, so the end of the step is seen
                // whole above the footer.
                implicitHeight: (root.current ? root.current.implicitHeight : 0) + 24
            }
        }
        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 0
            DSDivider {
                objectName: "stepTopEdge"
                width: parent.width
                y: -scroller.height
                visible: scroller.ScrollBar.vertical.position > 0.001
            }
            DSDivider {
                objectName: "stepBottomEdge"
                width: parent.width
                visible: scroller.ScrollBar.vertical.position + scroller.ScrollBar.vertical.size < 0.999
            }
        }

        RowLayout {
            objectName: "footer"
            Layout.fillWidth: true
            Layout.topMargin: 20
            Layout.bottomMargin: 20
            spacing: 8

            DSButton {
                objectName: "backButton"
                visible: root.model.backShown
                text: "Back"
                symbol: "chevron.left"
                variant: DSButtonStyle.Quiet
                size: DSButtonStyle.Large
                ToolTip.visible: hovered
                ToolTip.text: "Back"
                onClicked: root.model.back()
            }
            Item {
                Layout.fillWidth: true
            }
            DSButton {
                objectName: "laterButton"
                visible: root.model.laterShown
                text: "Later"
                variant: DSButtonStyle.Quiet
                size: DSButtonStyle.Large
                onClicked: root.model.advance()
            }
            DSButton {
                objectName: "continueButton"
                text: root.model.continueTitle
                symbol: "arrow.right"
                symbolTrails: true
                variant: DSButtonStyle.Primary
                size: DSButtonStyle.Large
                onClicked: root.model.advance()
            }
        }
    }
}
