import QtQuick

// Throwaway stub so the module builds until the Library card lands.
Item {}
