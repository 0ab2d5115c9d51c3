#include "app/ScreenTour.h"

#include <gtest/gtest.h>

namespace tavrik {
namespace {

struct Message {
    QtMsgType type;
    const char* category;
    const char* text;
    bool qml;
};

// What `make screens` fails on: the engine's warnings however they are
// reported, and none of the program's own.
TEST(ScreenTourTest, TellsQmlWarningsFromOtherMessages)
{
    const Message messages[] = {
        {QtWarningMsg, "qml", "Binding loop detected for property \"implicitWidth\"", true},
        {QtWarningMsg, "default", "qrc:/qt/qml/Tavrik/Home/LifePage.qml:120:9: TypeError: Cannot read property 'name' of undefined", true},
        {QtWarningMsg, "default", "qrc:/qt/qml/Tavrik/Design/DSButton.qml:14: ReferenceError: tone is not defined", true},
        {QtWarningMsg, "qt.qml.binding.removal", "Overwriting binding on DSSwitch::checked", true},
        {QtWarningMsg, "js", "Error: not a function", true},
        {QtCriticalMsg, "com.tavrik.Tavrik.windows",
         "Tavrik.Settings BackupCard cannot be built: qrc:/qt/qml/Tavrik/Settings/BackupCard.qml:3 module \"X\" is not installed", true},
        {QtWarningMsg, "default", "QQmlComponent: Cannot create new component instance before completing the previous", true},
        {QtWarningMsg, "qt.quick.layouts", "QML Item: Binding loop detected for property \"width\"", true},
        // A script's own console.log, and the program's notes and warnings.
        {QtDebugMsg, "qml", "picked 3 rows", false},
        {QtInfoMsg, "qml", "loaded", false},
        {QtWarningMsg, "com.tavrik.Tavrik.capture", "The screen cannot be read: no permission", false},
        {QtWarningMsg, "com.tavrik.Tavrik.meetings", "The sound server is not running; undefined device", false},
        {QtWarningMsg, "default", "QSystemTrayIcon::setVisible: No Icon set", false},
    };
    for (const Message& message : messages)
        EXPECT_EQ(ScreenTour::isQmlWarning(message.type, message.category, QString::fromUtf8(message.text)), message.qml) << message.text;
    EXPECT_FALSE(ScreenTour::isQmlWarning(QtWarningMsg, nullptr, QStringLiteral("plain")));
}

} // namespace
} // namespace tavrik
