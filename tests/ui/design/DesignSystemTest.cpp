#include "ui/design/DesignSystem.h"
#include "ui/design/WindowVisibility.h"

#include "platform/desktop/ColorScheme.h"

#include <QFile>
#include <QFontInfo>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRawFont>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

#include <cstdlib>

Q_IMPORT_QML_PLUGIN(Tavrik_DesignPlugin)

namespace tavrik {
namespace {

using ds::Rgb;

TEST(DesignSystemColours, HexLiteralsParseOnlyInTheirOneForm)
{
    const struct {
        const char* text;
        std::optional<Rgb> expected;
    } table[] = {
        {" \t#fbfaf8 ", Rgb{0xFB / 255.0, 0xFA / 255.0, 0xF8 / 255.0}}, // trimmed, one "#" removed, lower case
        {"FBFAF8", Rgb{0xFB / 255.0, 0xFA / 255.0, 0xF8 / 255.0}},
        {"FF00FF", Rgb{1.0, 0.0, 1.0}},
        {"FBFAF8\n", std::nullopt}, // line breaks are not trimmed
        {"FFF", std::nullopt},
        {"##FBFAF8", std::nullopt},
        {"FBFAFG", std::nullopt},
        {"+BFAF8", std::nullopt},
        {"0xFFFF", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(ds::colorFromHex(QString::fromLatin1(row.text)), row.expected);
    }
    // A literal that does not parse shows magenta in its own appearance only.
    const ds::DynamicColor broken = ds::DynamicColor::make("FFF", "1C1B1A");
    EXPECT_EQ(broken.resolved(false), QColor(255, 0, 255));
    EXPECT_EQ(broken.resolved(true), QColor(0x1C, 0x1B, 0x1A));
}

TEST(DesignSystemColours, NameTintsComeFromTheMagnitudeOfTheHash)
{
    EXPECT_EQ(ds::djb2Hash(QString()), 5381);
    EXPECT_EQ(ds::tintIndex(QString()), 5);
    EXPECT_EQ(ds::tintIndex(QStringLiteral("Notes")), 6);
    // Negative: the magnitude gives 1 where the unsigned bit pattern would give 7.
    EXPECT_LT(ds::djb2Hash(QStringLiteral("meeting notes")), 0);
    EXPECT_EQ(ds::tintIndex(QStringLiteral("meeting notes")), 1);
    EXPECT_EQ(std::uint64_t(ds::djb2Hash(QStringLiteral("meeting notes"))) % 8, 7u);
    EXPECT_EQ(DS::instance()->tint(QString()), ds::tintPalette()[5].resolved(DS::instance()->dark()));
}

TEST(DesignSystemType, TheThirteenRoles)
{
    using ds::FontDesign;
    using ds::TextRole;
    const struct {
        TextRole role;
        ds::TextStyle style;
    } table[] = {
        {TextRole::display, {30, QFont::Normal, FontDesign::serif}},
        {TextRole::title, {24, QFont::Medium, FontDesign::serif}},
        {TextRole::heading, {17, QFont::DemiBold, FontDesign::standard}},
        {TextRole::headline, {15, QFont::DemiBold, FontDesign::standard}},
        {TextRole::bodyStrong, {13, QFont::DemiBold, FontDesign::standard}},
        {TextRole::body, {13, QFont::Normal, FontDesign::standard}},
        {TextRole::bodyMedium, {13, QFont::Medium, FontDesign::standard}},
        {TextRole::reading, {14, QFont::Normal, FontDesign::standard}},
        {TextRole::small, {12, QFont::Normal, FontDesign::standard}},
        {TextRole::caption, {11, QFont::Medium, FontDesign::standard}},
        {TextRole::micro, {10, QFont::Medium, FontDesign::standard}},
        {TextRole::mono, {12, QFont::Normal, FontDesign::monospaced}},
        {TextRole::monoCaption, {11, QFont::Medium, FontDesign::monospaced}},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(int(row.role));
        EXPECT_EQ(ds::textStyle(row.role), row.style);
        const QFont font = ds::font(row.role);
        EXPECT_EQ(font.pixelSize(), row.style.pointSize);
        EXPECT_EQ(font.weight(), row.style.weight);
    }
}

// Each bundled family, asked for by name, is drawn from its bundled file
// (not a fallback or an installed copy): the font Qt resolves carries the
// file's own tables.
TEST(DesignSystemType, BundledFontsResolveToTheirFiles)
{
    ASSERT_TRUE(ds::registerBundledFonts());

    struct Row {
        const char* resource;
        const char* family;
        bool italic;
    };
    const Row rows[] = {
        {"BricolageGrotesque-Variable", "Bricolage Grotesque", false},
        {"DMSans-Variable", "DM Sans", false},
        {"DMSans-Italic-Variable", "DM Sans", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.resource);
        QFile file(QStringLiteral(":/fonts/%1.ttf").arg(QLatin1String(row.resource)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QRawFont bundled(file.readAll(), 13);
        ASSERT_FALSE(bundled.fontTable("glyf").isEmpty());

        QFont font(QString::fromLatin1(row.family));
        font.setPointSize(13);
        font.setItalic(row.italic);
        const QFontInfo info(font);
        EXPECT_EQ(info.family(), QLatin1String(row.family));
        EXPECT_EQ(info.italic(), row.italic);
        const QRawFont resolved = QRawFont::fromFont(font);
        EXPECT_EQ(resolved.fontTable("name"), bundled.fontTable("name"));
        EXPECT_EQ(resolved.fontTable("glyf"), bundled.fontTable("glyf"));
    }
}

// The QML side: `DS.background` and friends follow the desktop's preference.
TEST(DesignSystemQml, ColoursFollowTheDesktopsColourScheme)
{
    auto scheme = std::make_shared<ColorSchemeFake>();
    DS* ds = DS::instance();
    ds->setColorScheme(scheme);
    scheme->set(false);

    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Tavrik.Design\nQtObject { property color background: DS.background; "
                      "property color onAccent: DS.onAccent; property color tint: DS.tints[DS.tintIndex(\"Notes\")]; "
                      "property int standard: DS.standardDuration }",
                      QUrl());
    std::unique_ptr<QObject> object(component.create());
    ASSERT_TRUE(object) << component.errorString().toStdString();
    EXPECT_EQ(object->property("background").value<QColor>(), QColor(0xFB, 0xFA, 0xF8));
    EXPECT_EQ(object->property("onAccent").value<QColor>(), QColor(Qt::white));
    EXPECT_EQ(object->property("tint").value<QColor>(), QColor(0xAD, 0x98, 0xD5));
    EXPECT_EQ(object->property("standard").toInt(), 180);

    scheme->set(true);
    EXPECT_TRUE(ds->dark());
    EXPECT_EQ(object->property("background").value<QColor>(), QColor(0x1C, 0x1B, 0x1A));
    // Content on an accent fill is dark in dark mode.
    EXPECT_EQ(object->property("onAccent").value<QColor>(), QColor(0x1C, 0x1B, 0x1A));
    EXPECT_EQ(object->property("tint").value<QColor>(), QColor(0x8E, 0x7A, 0xB5));
    ds->setColorScheme(nullptr);
}

TEST(DesignSystemQml, AnimationsRunOnlyWhileTheirGatedWindowIsVisible)
{
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Tavrik.Design\nItem { property bool active: PipAnimations.active }", QUrl());
    std::unique_ptr<QQuickItem> item(qobject_cast<QQuickItem*>(component.create()));
    ASSERT_TRUE(item) << component.errorString().toStdString();
    EXPECT_TRUE(item->property("active").toBool()) << "outside a gated window the value is true";

    QQuickWindow window;
    WindowVisibility visibility;
    PipAnimations::gate(&window, &visibility);
    item->setParentItem(window.contentItem());
    EXPECT_FALSE(item->property("active").toBool());

    int changes = 0;
    QObject::connect(&visibility, &WindowVisibility::isVisibleChanged, [&changes] { ++changes; });
    visibility.setVisible(true);
    visibility.setVisible(true);
    EXPECT_EQ(changes, 1) << "an unchanged write notifies nobody";
    EXPECT_TRUE(item->property("active").toBool());
    item->setParentItem(nullptr);
}

} // namespace
} // namespace tavrik

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
