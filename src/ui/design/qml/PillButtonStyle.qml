import QtQml

// The variants and sizes of PillButton.
QtObject {
    enum Variant {
        Primary,
        Secondary,
        Ghost
    }
    enum Size {
        Regular,
        Small
    }
}
