import QtQml

// The variants and sizes of DSButton and DSButtonBody.
QtObject {
    enum Variant {
        Primary,
        Secondary,
        Quiet,
        Danger
    }
    enum Size {
        Small,
        Regular,
        Large
    }
}
