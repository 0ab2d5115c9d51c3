import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Tavrik.Design
import Tavrik.Connect

// The terms of a model, asked for before every download or import: the
// licence's name, the terms, and three ways out. Escape is Cancel.
DSSheet {
    id: dialog

    // A package row's model, or any other that asks for terms the same way:
    // termsShown, license, terms, canReadTerms, agreeTerms(), readTerms(),
    // cancelTerms().
    required property QtObject model

    visible: model.termsShown
    width: 420
    // The template has no size of its own: the content's, with the padding.
    padding: DS.spaceXXL
    closePolicy: T.Popup.CloseOnEscape
    // Any way it closes but a button reads as Cancel; after a button the
    // model has already moved on and this changes nothing.
    onClosed: model.cancelTerms()

    contentItem: ColumnLayout {
        spacing: DS.spaceML

        DSText {
            objectName: "termsTitle"
            role: DS.Headline
            Layout.fillWidth: true
            text: dialog.model.license
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }
        DSText {
            objectName: "termsText"
            role: DS.Body
            Layout.fillWidth: true
            text: dialog.model.terms
            color: DS.textSecondary
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }
        Row {
            Layout.alignment: Qt.AlignRight
            Layout.topMargin: DS.spaceS
            spacing: DS.spaceM

            DSButton {
                objectName: "termsCancel"
                text: "Cancel"
                variant: DSButtonStyle.Secondary
                onClicked: dialog.model.cancelTerms()
            }
            DSButton {
                objectName: "termsRead"
                visible: dialog.model.canReadTerms
                text: "Read the terms"
                variant: DSButtonStyle.Secondary
                onClicked: dialog.model.readTerms()
            }
            DSButton {
                objectName: "termsAgree"
                text: "Agree and continue"
                variant: DSButtonStyle.Primary
                onClicked: dialog.model.agreeTerms()
            }
        }
    }
}
