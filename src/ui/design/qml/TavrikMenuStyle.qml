import QtQml

// The two looks of a menu's button: a bordered control or only its text.
QtObject {
    enum Variant {
        Bordered,
        Quiet
    }
}
