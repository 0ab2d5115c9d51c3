#include "app/ScreenTour.h"

#include <QImage>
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

// How the tour tells that two cards' pictures show the same thing: by
// every pixel and the picture's shape, not by how the picture is stored.
TEST(ScreenTourTest, PicturesAreAlikeOnlyWhenEveryPixelIs)
{
    QImage card(40, 30, QImage::Format_RGB32);
    card.fill(QColor(240, 240, 240));
    const QByteArray digest = ScreenTour::pictureDigest(card);

    EXPECT_EQ(ScreenTour::pictureDigest(card.convertToFormat(QImage::Format_ARGB32_Premultiplied)), digest) << "the same pixels stored otherwise";
    EXPECT_EQ(ScreenTour::pictureDigest(card.copy()), digest);

    QImage other = card.copy();
    other.setPixelColor(39, 29, QColor(239, 240, 240));
    EXPECT_NE(ScreenTour::pictureDigest(other), digest) << "one pixel of another shade";

    QImage turned(30, 40, QImage::Format_RGB32);
    turned.fill(QColor(240, 240, 240));
    EXPECT_NE(ScreenTour::pictureDigest(turned), digest) << "as many pixels in another shape";
}

} // namespace
} // namespace tavrik
