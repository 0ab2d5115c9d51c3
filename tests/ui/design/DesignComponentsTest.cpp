// The design system's components and control style, offscreen in both
// appearances: their geometry and colours, the few behaviours with rules,
// the glyph table, and the gallery picture kept for review.
#include "ui/design/ControlStyle.h"
#include "ui/design/DesignIcons.h"
#include "ui/design/DesignSystem.h"

#include "platform/desktop/ColorScheme.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSet>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

Q_IMPORT_QML_PLUGIN(Tavrik_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Tavrik_Design_StylePlugin)

namespace tavrik {
namespace {

const char* const kImports = "import QtQuick\nimport QtQuick.Controls\nimport QtQuick.Layouts\nimport Tavrik.Design\n";

// One appearance for the whole test: DS follows a fake desktop preference.
class Appearance {
public:
    Appearance() { DS::instance()->setColorScheme(m_scheme); }
    ~Appearance() { DS::instance()->setColorScheme(nullptr); }
    void set(bool dark) { m_scheme->set(dark); }

private:
    std::shared_ptr<ColorSchemeFake> m_scheme = std::make_shared<ColorSchemeFake>();
};

// A component made from a snippet, inside a window so it is laid out and
// takes pointer events like any view.
struct Loaded {
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> item;
    QString error;

    explicit Loaded(const QString& snippet)
    {
        QQmlComponent component(&engine);
        component.setData(QByteArray(kImports) + snippet.toUtf8(), QUrl(QStringLiteral("file:snippet.qml")));
        item.reset(qobject_cast<QQuickItem*>(component.create()));
        if (!item) {
            error = component.errorString();
            return;
        }
        item->setParentItem(window.contentItem());
        window.resize(qMax(1, int(item->width())), qMax(1, int(item->height())));
    }
    QVariant eval(const QString& expression)
    {
        QQmlExpression expr(engine.contextForObject(item.get()), item.get(), expression);
        bool undefined = false;
        const QVariant value = expr.evaluate(&undefined);
        if (expr.hasError())
            ADD_FAILURE() << expression.toStdString() << ": " << expr.error().toString().toStdString();
        return value;
    }
    void click(QPointF local)
    {
        const QPointF at = item->mapToScene(local);
        QMouseEvent press(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &release);
    }
};

bool sameValue(const QVariant& actual, const QVariant& expected)
{
    if (actual.metaType() == QMetaType::fromType<QColor>() || expected.metaType() == QMetaType::fromType<QColor>())
        return actual.value<QColor>().rgba() == expected.value<QColor>().rgba();
    bool numeric = false, expectedNumeric = false;
    const double a = actual.toDouble(&numeric);
    const double b = expected.toDouble(&expectedNumeric);
    if (numeric && expectedNumeric)
        return std::abs(a - b) < 0.01;
    return actual.toString() == expected.toString();
}

struct Expectation {
    const char* expression; // on the component, whose id is `c`
    const char* expected; // a QML expression too, so colours follow the appearance
};
struct ComponentCase {
    const char* name;
    const char* qml;
    std::vector<Expectation> expectations;
};

const std::vector<ComponentCase>& componentCases()
{
    static const std::vector<ComponentCase> cases{
        // Buttons: height, padding, corners and fills per size, variant and state.
        {"small button",
         "DSButton { id: c; text: 'Go'; size: DSButtonStyle.Small }",
         {{"c.implicitHeight", "22"}, {"c.background.radius", "5"}, {"c.implicitWidth - c.background.children[0].implicitWidth", "16"}}},
        {"regular secondary button",
         "DSButton { id: c; text: 'Go' }",
         {{"c.implicitHeight", "28"},
          {"c.background.radius", "6"},
          {"c.implicitWidth - c.background.children[0].implicitWidth", "24"},
          {"c.background.color", "DS.surface"},
          {"c.background.border.color", "DS.borderStrong"},
          {"c.background.children[0].color", "DS.text"},
          {"c.background.children[0].font.pixelSize", "13"}}},
        {"large primary button",
         "DSButton { id: c; text: 'Go'; size: DSButtonStyle.Large; variant: DSButtonStyle.Primary }",
         {{"c.implicitHeight", "34"},
          {"c.background.radius", "6"},
          {"c.implicitWidth - c.background.children[0].implicitWidth", "32"},
          {"c.background.color", "DS.accentStrong"},
          {"c.background.border.color.a", "0"},
          {"c.background.children[0].color", "DS.onAccent"}}},
        {"primary pressed while hovered",
         "DSButton { id: c; text: 'Go'; variant: DSButtonStyle.Primary; hover: true; down: true }",
         {{"c.background.color.a", "0.85"}}},
        {"primary hovered",
         "DSButton { id: c; text: 'Go'; variant: DSButtonStyle.Primary; hover: true }",
         {{"c.background.color.a", "0.93"}}},
        {"quiet button",
         "DSButton { id: c; text: 'Go'; variant: DSButtonStyle.Quiet }",
         {{"c.background.color.a", "0"}, {"c.background.border.color.a", "0"}}},
        {"quiet hovered",
         "DSButton { id: c; text: 'Go'; variant: DSButtonStyle.Quiet; hover: true }",
         {{"Qt.rgba(c.background.color.r, c.background.color.g, c.background.color.b, 1)", "DS.hover"}, {"c.background.color.a", "0.75"}}},
        {"danger pressed",
         "DSButton { id: c; text: 'Go'; variant: DSButtonStyle.Danger; down: true }",
         {{"c.background.color", "DS.hover"},
          {"c.background.border.color", "DS.borderStrong"},
          {"c.background.children[0].color", "DS.danger"}}},
        {"disabled button", "DSButton { id: c; text: 'Go'; enabled: false }", {{"c.background.opacity", "0.4"}}},
        {"expanding button",
         "RowLayout { width: 300; DSButton { id: c; text: 'Go'; expands: true } }",
         {{"c.width", "300"}, {"c.height", "28"}}},
        {"icon and title",
         "DSButton { id: c; text: 'Go'; symbol: 'magnifyingglass' }",
         {{"c.background.children[0].glyphRoom - c.background.children[0].glyphSize", "6"}}},
        {"ghost pill",
         "PillButton { id: c; text: 'Go'; variant: PillButtonStyle.Ghost; size: PillButtonStyle.Small }",
         {{"c.background.variant", "DSButtonStyle.Quiet"}, {"c.implicitHeight", "22"}, {"c.background.color.a", "0"}}},
        {"icon button",
         "DSIconButton { id: c; symbol: 'pin'; label: 'Pin' }",
         {{"c.implicitWidth", "28"},
          {"c.implicitHeight", "28"},
          {"c.background.radius", "6"},
          {"c.contentItem.children[0].size", "14"},
          {"c.contentItem.children[0].color", "DS.textSecondary"}}},
        {"small icon button, on and hovered",
         "DSIconButton { id: c; symbol: 'pin'; label: 'Pin'; small: true; isOn: true; hover: true }",
         {{"c.implicitWidth", "22"},
          {"c.background.radius", "5"},
          {"c.contentItem.children[0].size", "12"},
          {"c.background.color", "DS.accentSoft"},
          {"c.contentItem.children[0].color", "DS.accent"}}},
        // Segment picker: a 26-high track, 22-high segments 2 apart and 2 in.
        {"segment picker",
         "SegmentPicker { id: c; items: [{value: 1, title: 'One'}, {value: 2, title: 'Two'}]; selection: 2 }",
         {{"c.implicitHeight", "26"},
          {"c.radius", "7"},
          {"c.color", "DS.sunken"},
          {"c.children[0].children[1].x - c.children[0].children[0].width", "2"},
          {"c.children[0].children[0].height", "22"},
          {"c.children[0].children[1].contentItem.color", "DS.text"},
          {"c.children[0].children[0].contentItem.color", "DS.textSecondary"},
          {"c.implicitWidth", "4 + 2 + c.children[0].children[0].width + c.children[0].children[1].width"}}},
        {"segment picker with no matching selection",
         "SegmentPicker { id: c; items: [{value: 1, title: 'One'}, {value: 2, title: 'Two'}]; selection: 3 }",
         {{"c.children[0].children[0].background.children[1].opacity + c.children[0].children[1].background.children[1].opacity", "0"},
          {"c.children[0].children[0].contentItem.color", "DS.textSecondary"},
          {"c.children[0].children[1].contentItem.color", "DS.textSecondary"}}},
        // The plain controls, drawn by the control style.
        {"switch off",
         "Switch { id: c; text: 'Hidden title' }",
         {{"c.implicitWidth", "42"},
          {"c.implicitHeight", "18"},
          {"c.indicator.x", "10"},
          {"c.indicator.width", "32"},
          {"c.indicator.children[0].x", "2"},
          {"c.indicator.color.a", "0.7"},
          {"c.contentItem.visible && c.contentItem.children.length", "0"}}},
        {"switch on, disabled",
         "Switch { id: c; checked: true; enabled: false }",
         {{"c.indicator.children[0].x", "16"}, {"c.opacity", "1"}}},
        {"checkbox",
         "CheckBox { id: c; text: 'Label' }",
         {{"c.indicator.width", "14"},
          {"c.indicator.height", "14"},
          {"c.indicator.radius", "4"},
          {"c.indicator.color", "DS.surface"},
          {"c.indicator.border.color", "DS.inactive"},
          {"c.indicator.children[0].opacity", "0"},
          {"c.contentItem.leftPadding", "22"},
          {"c.contentItem.color", "DS.text"}}},
        {"checkbox on",
         "CheckBox { id: c; checked: true; enabled: false }",
         {{"c.indicator.color", "DS.accentStrong"}, {"c.indicator.children[0].opacity", "1"}, {"c.opacity", "0.45"}}},
        {"text field",
         "TextField { id: c; placeholderText: 'Search' }",
         {{"c.implicitHeight", "28"},
          {"c.leftPadding", "10"},
          {"c.rightPadding", "10"},
          {"c.topPadding", "5"},
          {"c.background.radius", "6"},
          {"c.background.color", "DS.surface"},
          {"c.background.border.color", "DS.borderStrong"},
          {"c.color", "DS.text"}}},
        {"combo box as a bordered menu",
         "ComboBox { id: c; model: ['A', 'B']; currentIndex: -1 }",
         {{"c.implicitHeight", "28"},
          {"c.background.radius", "6"},
          {"c.background.color", "DS.surface"},
          {"c.background.border.color", "DS.borderStrong"},
          {"c.leftPadding", "10"},
          {"c.rightPadding", "24"},
          {"c.displayText", "'Choose…'"}}},
        // Controls the style does not draw still load, from the Basic style.
        {"other controls fall back", "Slider { id: c; value: 0.5 }", {{"c.value", "0.5"}}},
        {"quiet picker",
         "TavrikPicker { id: c; variant: TavrikMenuStyle.Quiet; options: [{value: 1, title: 'One'}]; selection: 1 }",
         {{"c.implicitHeight", "24"},
          {"c.leftPadding", "7"},
          {"c.rightPadding", "20"},
          {"c.background.border.width", "0"},
          {"c.displayText", "'One'"}}},
        {"quiet menu without chevron, hovered",
         "TavrikMenu { id: c; text: 'Menu'; variant: TavrikMenuStyle.Quiet; chevron: false; hover: true }",
         {{"c.implicitHeight", "24"},
          {"c.implicitWidth - c.background.children[0].implicitWidth", "14"},
          {"c.background.color", "DS.hover"}}},
        // Layout views.
        {"list row without subtitle", "DSListRow { id: c; title: 'Title' }", {{"c.implicitHeight", "36"}, {"c.children[0].color.a", "0"}}},
        {"list row with an empty subtitle", "DSListRow { id: c; title: 'Title'; subtitle: '' }", {{"c.implicitHeight", "48"}}},
        {"selected list row, hovered",
         "DSListRow { id: c; title: 'Title'; subtitle: 'Sub'; isSelected: true; hover: true }",
         {{"c.implicitHeight", "48"}, {"c.children[0].radius", "10"}, {"c.children[0].color", "DS.accentSoft"}}},
        {"page header",
         "DSPageHeader { id: c; width: 400; title: 'Title'; subtitle: 'A subtitle long enough to wrap onto a second line in this narrow header'; DSButton { text: 'Act' } }",
         {{"c.children[2].x - (c.children[0].x + c.children[0].width)", "48"},
          {"c.children[2].y + c.children[2].height", "c.children[0].y + c.children[0].height"},
          {"c.children[0].children[1].lineCount > 1", "true"},
          {"c.children[0].children[0].font.pixelSize", "24"},
          {"c.children[0].children[0].color", "DS.text"},
          {"c.children[0].children[1].color", "DS.textSecondary"}}},
        {"page header without subtitle", "DSPageHeader { id: c; title: 'Title' }", {{"c.children[0].children[1].visible", "false"}}},
        {"page header with a long title",
         "DSPageHeader { id: c; width: 300; title: 'A title far too long for one line of this header' }",
         {{"c.children[0].children[0].lineCount > 1", "true"}, {"c.children[0].children[0].truncated", "false"}}},
        {"section header",
         "DSSectionHeader { id: c; width: 300; title: 'Section'; DSBadge { text: '2' } }",
         {{"c.children[0].font.pixelSize", "15"}, {"c.children[0].color", "DS.text"}, {"c.children[2].x + c.children[2].width", "300"}}},
        {"group label", "DSGroupLabel { id: c; text: 'Caption' }", {{"c.font.pixelSize", "11"}, {"c.color", "DS.textTertiary"}}},
        {"group without a label",
         "DSGroup { id: c; width: 300; DSSettingRow { title: 'Row' } }",
         {{"c.children[0].visible", "false"}, {"c.children[1].y", "0"}}},
        {"row tile",
         "DSRowTile { id: c; symbol: 'clock'; tint: DS.tints[0] }",
         {{"c.implicitWidth", "28"}, {"c.radius", "7"}, {"c.color", "DS.sunken"}, {"c.children[0].color", "DS.tints[0]"}}},
        {"group with a label",
         "DSGroup { id: c; width: 400; label: 'Caption'; DSSettingRow { title: 'Row'; Switch {} } }",
         {{"c.children[1].y - c.children[0].height", "6"},
          {"c.children[0].x", "2"},
          {"c.children[1].radius", "10"},
          {"c.children[1].color", "DS.surface"},
          {"c.children[1].border.color", "DS.border"},
          {"c.children[1].width", "400"},
          {"c.children[1].children[0].x", "16"},
          {"c.children[1].children[0].y", "12"}}},
        {"setting row pushes its control to the edge",
         "DSSettingRow { id: c; width: 400; title: 'Row'; detail: 'Detail'; Switch {} }",
         {{"c.children[1].x + c.children[1].width", "400"}, {"c.spacing", "16"}}},
        {"divider", "ColumnLayout { width: 200; DSDivider { id: c } }", {{"c.height", "1"}, {"c.width", "200"}, {"c.color", "DS.border"}}},
        {"card",
         "DSCard { id: c; width: 100; height: 50; cornerRadius: 12 }",
         {{"c.radius", "12"}, {"c.color", "DS.surface"}, {"c.clip", "true"}, {"c.children[1].border.color", "DS.border"}}},
        {"empty state in a wide page",
         "DSEmptyState { id: c; width: 900; symbol: 'tray'; title: 'Empty'; message: 'Nothing yet' }",
         {{"c.children[0].width", "380"},
          {"c.children[0].x", "0"},
          {"c.children[0].y", "48"},
          {"c.implicitHeight - c.children[0].height", "96"}}},
        // Indicators.
        {"chip",
         "DSChip { id: c; text: 'Chip' }",
         {{"c.implicitHeight", "22"},
          {"c.children[1].x", "9"},
          {"c.children[0].color", "DS.sunken"},
          {"c.foreground", "DS.textSecondary"}}},
        {"chip on",
         "DSChip { id: c; text: 'Chip'; isOn: true; color: 'red'; symbol: 'pin' }",
         {{"c.children[0].color", "DS.accentSoft"}, {"c.foreground", "DS.accentText"}, {"c.children[1].children[0].visible", "true"}}},
        {"chip keeps its size when switched on",
         "Row { DSChip { id: c; text: 'Chip'; symbol: 'pin'; isOn: true } DSChip { id: d; text: 'Chip'; symbol: 'pin' } }",
         {{"c.width", "d.width"}, {"c.height", "d.height"}}},
        {"tooltip",
         "DSIconButton { id: c; label: 'Pin' }",
         {{"c.ToolTip.toolTip.background.color", "DS.surface"}, {"c.ToolTip.toolTip.contentItem.color", "DS.text"}}},
        {"empty badge", "DSBadge { id: c; text: '' }", {{"c.implicitWidth", "16"}, {"c.implicitHeight", "16"}}},
        {"accent badge",
         "DSBadge { id: c; text: '128'; tone: DSBadge.Accent }",
         {{"c.children[0].color", "DS.accentStrong"},
          {"c.children[1].color", "DS.onAccent"},
          {"c.implicitWidth - c.children[1].implicitWidth", "12"}}},
        {"warning notice",
         "DSNotice { id: c; width: 300; tone: DSNotice.Warning; title: 'T' }",
         {{"c.children[0].children[0].symbol", "'icloud.and.arrow.up'"}, {"c.color", "DS.warningSoft"}, {"c.radius", "10"}}},
        {"info notice",
         "DSNotice { id: c; width: 300; tone: DSNotice.Info; title: 'T'; message: 'M' }",
         {{"c.color", "DS.sunken"}, {"c.children[0].children[0].color", "DS.info"}, {"c.children[0].x", "12"}, {"c.children[0].y", "10"}}},
        {"key caps",
         "DSKeys { id: c; keys: ['⌘', 'Space'] }",
         {{"c.spacing", "3"},
          {"c.children[0].width", "20"},
          {"c.children[0].height", "20"},
          {"c.children[1].width - c.children[1].children[0].implicitWidth", "12"},
          {"c.children[0].radius", "4"},
          {"c.children[0].border.color", "DS.border"}}},
        {"slider",
         "DSSlider { id: c; width: 200; from: 0; to: 10; value: 5 }",
         {{"c.background.color", "DS.border"},
          {"c.background.children[0].color", "DS.accent"},
          {"c.background.children[0].width", "c.availableWidth / 2"},
          {"c.handle.color", "DS.surface"},
          {"c.handle.border.color", "DS.borderStrong"}}},
        {"plain slider in the control style",
         "Slider { id: c; width: 200 }",
         {{"c.handle.color", "DS.surface"}, {"c.background.color", "DS.border"}}},
        {"recording dot",
         "DSRecordingDot { id: c }",
         {{"c.implicitWidth", "14"},
          {"c.children[1].width", "8"},
          {"c.children[1].color", "DS.recording"},
          {"c.Accessible.name", "'Recording'"}}},
    };
    return cases;
}

TEST(DesignComponents, EachHasItsGeometryAndColoursInBothAppearances)
{
    Appearance appearance;
    for (const bool dark : {false, true}) {
        appearance.set(dark);
        for (const ComponentCase& row : componentCases()) {
            SCOPED_TRACE(std::string(row.name) + (dark ? " (dark)" : " (light)"));
            // The component is the item with id c, possibly inside a container.
            Loaded loaded(QString::fromUtf8(row.qml));
            ASSERT_TRUE(loaded.item) << loaded.error.toStdString();
            for (const Expectation& expectation : row.expectations) {
                const QVariant actual = loaded.eval(QString::fromUtf8(expectation.expression));
                const QVariant expected = loaded.eval(QString::fromUtf8(expectation.expected));
                EXPECT_TRUE(sameValue(actual, expected))
                    << expectation.expression << " is " << actual.toString().toStdString() << ", expected " << expectation.expected << " = "
                    << expected.toString().toStdString();
            }
        }
    }
}

// A sheet given only its width still draws its panel behind all of its
// content, and the panel is the shared one.
TEST(DesignComponents, SheetPanelLiesBehindAllItsContent)
{
    Loaded loaded(QStringLiteral("Item { width: 640; height: 480\n"
                                 "  property alias sheet: c\n"
                                 "  DSSheet { id: c; width: 400\n"
                                 "    contentItem: ColumnLayout { spacing: 12\n"
                                 "      Text { text: 'Choose a passphrase' }\n"
                                 "      TavrikField { objectName: 'first'; Layout.fillWidth: true }\n"
                                 "      TavrikField { objectName: 'second'; Layout.fillWidth: true }\n"
                                 "      DSButton { objectName: 'go'; text: 'Go' } } } }"));
    ASSERT_TRUE(loaded.item) << loaded.error.toStdString();
    loaded.window.resize(640, 480);
    loaded.window.show();
    QObject* sheet = loaded.item->property("sheet").value<QObject*>();
    QMetaObject::invokeMethod(sheet, "open");
    loaded.window.grabWindow();
    QQuickItem* content = sheet->property("contentItem").value<QQuickItem*>();
    ASSERT_TRUE(content);
    const auto find = [&](const char* name) { return content->findChild<QQuickItem*>(QLatin1String(name)); };
    QQuickItem* panel = sheet->property("background").value<QQuickItem*>();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->objectName(), QStringLiteral("sheetPanel"));
    EXPECT_TRUE(sameValue(panel->property("color"), loaded.eval(QStringLiteral("DS.surface"))));
    const QRectF drawn = panel->mapRectToScene(QRectF(0, 0, panel->width(), panel->height()));
    for (const char* name : {"first", "second", "go"}) {
        QQuickItem* item = find(name);
        ASSERT_TRUE(item) << name;
        EXPECT_TRUE(drawn.contains(item->mapRectToScene(QRectF(0, 0, item->width(), item->height())))) << name << " lies off the panel";
    }
}

TEST(DesignComponents, FittedTextWrapsThenElidesAndShowsItsWholeTextWhileCut)
{
    const QString longTitle = QStringLiteral("Screen recording, 18 Dec 2026, 12:08, with the whole afternoon spent on the plan");
    Loaded loaded(QStringLiteral("DSFittedText { id: c; width: 160; text: '%1' }").arg(longTitle));
    ASSERT_TRUE(loaded.item) << loaded.error.toStdString();
    loaded.window.resize(200, 80);
    loaded.window.show();
    loaded.window.grabWindow();
    EXPECT_EQ(loaded.eval(QStringLiteral("c.lineCount")).toInt(), 2) << "a second line before any cut";
    EXPECT_TRUE(loaded.eval(QStringLiteral("c.truncated")).toBool());
    EXPECT_FALSE(loaded.eval(QStringLiteral("c.ToolTip.visible")).toBool()) << "nothing shows without the pointer";
    loaded.eval(QStringLiteral("c.ToolTip.delay = 0")); // the tip's own wait is not under test
    const QPointF over = loaded.item->mapToScene(QPointF(20, 8));
    QMouseEvent move(QEvent::MouseMove, over, loaded.window.mapToGlobal(over), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&loaded.window, &move);
    QMouseEvent again(QEvent::MouseMove, over + QPointF(1, 0), loaded.window.mapToGlobal(over + QPointF(1, 0)), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&loaded.window, &again);
    QCoreApplication::processEvents();
    loaded.window.grabWindow();
    EXPECT_TRUE(loaded.eval(QStringLiteral("c.ToolTip.visible")).toBool()) << "the pointer over a cut title shows it whole";
    EXPECT_EQ(loaded.eval(QStringLiteral("c.ToolTip.text")).toString(), longTitle);

    loaded.item->setProperty("text", QStringLiteral("Standup"));
    loaded.window.grabWindow();
    EXPECT_FALSE(loaded.eval(QStringLiteral("c.truncated")).toBool());
    EXPECT_FALSE(loaded.eval(QStringLiteral("c.ToolTip.visible")).toBool()) << "a title shown whole needs no tip";
}

// Entries added after the menu was made, as a model's are, still fit.
TEST(DesignComponents, MenusAreAsWideAsTheirWidestEntry)
{
    Loaded loaded(QStringLiteral("Item { width: 600; height: 400\n"
                                 "  property alias menu: c\n"
                                 "  Menu { id: c\n"
                                 "    Instantiator { model: ['System model', 'Tavrik model', 'A local model server on this computer']\n"
                                 "      delegate: MenuItem { required property string modelData; text: modelData; checkable: true }\n"
                                 "      onObjectAdded: (index, item) => c.insertItem(index, item) }\n"
                                 "    MenuSeparator {}\n"
                                 "    MenuItem { text: 'Models…' } } }"));
    ASSERT_TRUE(loaded.item) << loaded.error.toStdString();
    loaded.window.resize(600, 400);
    loaded.window.show();
    QObject* menu = loaded.item->property("menu").value<QObject*>();
    QMetaObject::invokeMethod(menu, "open");
    loaded.window.grabWindow();
    const int count = menu->property("count").toInt();
    ASSERT_EQ(count, 5);
    for (int i = 0; i < count; ++i) {
        QQuickItem* entry = nullptr;
        QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, entry), Q_ARG(int, i));
        ASSERT_TRUE(entry);
        SCOPED_TRACE(entry->property("text").toString().toStdString());
        EXPECT_GE(entry->width(), entry->implicitWidth());
        QQuickItem* title = entry->property("contentItem").value<QQuickItem*>();
        if (title && title->property("truncated").isValid()) {
            EXPECT_FALSE(title->property("truncated").toBool());
        }
    }
}

TEST(DesignComponents, SegmentPickerReportsClicksButShowsOnlyTheSelectionItIsGiven)
{
    Loaded loaded(QStringLiteral("SegmentPicker { property var picked: []; items: [{value: 'a', title: 'Alpha'}, {value: 'b', title: "
                                 "'Beta'}]; selection: 'a'; onSelect: value => picked = picked.concat([value]) }"));
    ASSERT_TRUE(loaded.item) << loaded.error.toStdString();
    const QVariant secondX = loaded.eval(QStringLiteral("children[0].children[1].x + 4"));
    loaded.click({secondX.toDouble() + 4, 13});
    loaded.click({8, 13}); // the selected one reports again
    EXPECT_EQ(loaded.eval(QStringLiteral("picked.join(',')")).toString(), QStringLiteral("b,a"));
    EXPECT_EQ(loaded.eval(QStringLiteral("selection")).toString(), QStringLiteral("a"));
    EXPECT_TRUE(loaded.eval(QStringLiteral("children[0].children[0].selected")).toBool());
}

TEST(DesignComponents, TogglesFlipWhereTheyAreDrawn)
{
    Loaded toggle(QStringLiteral("Switch {}"));
    ASSERT_TRUE(toggle.item) << toggle.error.toStdString();
    toggle.click({5, 9});
    EXPECT_FALSE(toggle.item->property("checked").toBool()) << "the 10-wide gap before the track takes no clicks";
    toggle.click({26, 9});
    EXPECT_TRUE(toggle.item->property("checked").toBool());

    Loaded checkbox(QStringLiteral("CheckBox { text: 'Remember' }"));
    ASSERT_TRUE(checkbox.item) << checkbox.error.toStdString();
    checkbox.click({checkbox.item->width() - 4, checkbox.item->height() / 2});
    EXPECT_TRUE(checkbox.item->property("checked").toBool()) << "clicking the label toggles";
}

// WCAG's relative luminance and contrast ratio, of pixels as drawn.
double luminance(QColor colour)
{
    const auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
}
double contrast(QColor a, QColor b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A disabled switch on a card, as drawn: its knob stands out from its track
// enough to tell on from off, and it looks like neither enabled state.
TEST(DesignComponents, DisabledSwitchesStillShowTheirStateAndLookDisabled)
{
    Appearance appearance;
    for (const bool dark : {false, true}) {
        appearance.set(dark);
        SCOPED_TRACE(dark ? "dark" : "light");
        Loaded loaded(QStringLiteral("Rectangle { width: 200; height: 30; color: DS.surface\n"
                                     "  Row { x: 5; y: 6; spacing: 8\n"
                                     "    Switch { objectName: 'on'; checked: true; enabled: false }\n"
                                     "    Switch { objectName: 'off'; enabled: false }\n"
                                     "    Switch { objectName: 'enabledOn'; checked: true }\n"
                                     "    Switch { objectName: 'enabledOff' } } }"));
        ASSERT_TRUE(loaded.item) << loaded.error.toStdString();
        loaded.window.resize(200, 30);
        loaded.window.show();
        const QImage picture = loaded.window.grabWindow().convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(picture.isNull());
        const qreal scale = picture.devicePixelRatio();
        struct Drawn {
            QColor knob, track;
        };
        const auto drawn = [&](const char* name) {
            const auto* control = loaded.item->findChild<QQuickItem*>(QLatin1String(name));
            EXPECT_TRUE(control) << name;
            if (!control)
                return Drawn{};
            auto* track = control->property("indicator").value<QQuickItem*>();
            auto* knob = track->childItems().value(0);
            const bool checked = control->property("checked").toBool();
            // The knob's middle, and the track's far end from it.
            const QPointF knobAt = knob->mapToScene(QPointF(7, 7)) * scale;
            const QPointF trackAt = track->mapToScene(QPointF(checked ? 4 : 28, 9)) * scale;
            return Drawn{picture.pixelColor(knobAt.toPoint()), picture.pixelColor(trackAt.toPoint())};
        };
        const Drawn on = drawn("on"), off = drawn("off"), enabledOn = drawn("enabledOn"), enabledOff = drawn("enabledOff");
        EXPECT_GE(contrast(on.knob, on.track), 3.0) << "on: knob " << on.knob.name().toStdString() << ", track " << on.track.name().toStdString();
        EXPECT_GE(contrast(off.knob, off.track), 3.0) << "off: knob " << off.knob.name().toStdString() << ", track " << off.track.name().toStdString();
        // Told apart by more than the knob's place: on keeps the accent's hue, off is grey.
        EXPECT_GT(on.knob.hsvSaturationF(), 0.4) << on.knob.name().toStdString();
        EXPECT_LT(off.knob.hsvSaturationF(), 0.2) << off.knob.name().toStdString();
        for (const Drawn& enabled : {enabledOn, enabledOff}) {
            EXPECT_GE(contrast(on.knob, enabled.knob), 1.5) << "a disabled knob is not an enabled one";
            EXPECT_GE(contrast(off.knob, enabled.knob), 1.5);
        }
        EXPECT_NE(on.track.name(), enabledOn.track.name()) << "a disabled on is not an enabled on";
        EXPECT_NE(off.track.name(), enabledOff.track.name());
    }
}

TEST(DesignComponents, SpinnerTurnsOnlyWhileItsWindowIsShown)
{
    Loaded spinner(QStringLiteral("DSSpinner {}"));
    ASSERT_TRUE(spinner.item) << spinner.error.toStdString();
    QObject* turn = nullptr;
    for (QObject* child : spinner.item->findChildren<QObject*>())
        if (child->inherits("QQuickAbstractAnimation"))
            turn = child;
    ASSERT_TRUE(turn);
    const auto turning = [&] { return turn->property("running").toBool(); };

    EXPECT_FALSE(turning()) << "a window not shown yet";
    spinner.window.show();
    EXPECT_TRUE(turning());
    // Its items still count as visible, so only the window says to stop.
    spinner.window.hide();
    EXPECT_TRUE(spinner.item->isVisible());
    EXPECT_FALSE(turning()) << "a hidden window's animation ticks for nothing";
    spinner.window.show();
    EXPECT_TRUE(turning()) << "shown again, it turns again";
    spinner.item->setVisible(false);
    EXPECT_FALSE(turning());
}

TEST(DesignComponents, PickerWritesTheChosenValueAndNamesNoMatchChoose)
{
    Loaded loaded(QStringLiteral("TavrikPicker { options: [{value: 10, title: 'Ten'}, {value: 20, title: 'Twenty'}]; selection: 30 }"));
    ASSERT_TRUE(loaded.item) << loaded.error.toStdString();
    EXPECT_EQ(loaded.item->property("displayText").toString(), QStringLiteral("Choose…"));
    EXPECT_EQ(loaded.item->property("currentIndex").toInt(), -1) << "no option is checked";
    QMetaObject::invokeMethod(loaded.item.get(), "activated", Q_ARG(int, 1));
    EXPECT_EQ(loaded.item->property("selection").toInt(), 20);
    EXPECT_EQ(loaded.item->property("displayText").toString(), QStringLiteral("Twenty"));
    loaded.item->setProperty("selection", 10);
    EXPECT_EQ(loaded.item->property("currentIndex").toInt(), 0) << "a selection written from outside moves the check";
}

TEST(DesignComponents, ShortcutLabelsSplitIntoKeyCaps)
{
    const struct {
        const char* label;
        QStringList caps;
    } table[] = {
        {"", {}},           {"⌘⇧K", {"⌘", "⇧", "K"}},       {"⌥Space", {"⌥", "Space"}},
        {"K⌘", {"K⌘"}}, // a modifier after the key stays in the last cap
        {"⌘⌥", {"⌘", "⌥"}}, {"⌃e\u0301", {"⌃", "e\u0301"}},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(ds::keyCaps(QString::fromUtf8(row.label)), row.caps);
    }
    Loaded loaded(QStringLiteral("DSKeys { keys: DS.keyCaps('') }"));
    ASSERT_TRUE(loaded.item) << loaded.error.toStdString();
    EXPECT_EQ(loaded.item->implicitWidth(), 0) << "no keys draw nothing";
}

TEST(DesignComponents, NoticeTextIsOneEscapedRun)
{
    DS* ds = DS::instance();
    EXPECT_EQ(ds->noticeRun(QStringLiteral("Saved."), QString()), QStringLiteral("<span style=\"font-weight:600\">Saved.</span>"));
    EXPECT_EQ(ds->noticeRun(QStringLiteral("A<b>"), QStringLiteral("x & y")),
              QStringLiteral("<span style=\"font-weight:600\">A&lt;b&gt;</span> x &amp; y"));
}

// Every glyph a component names is in the table, and every table entry is a
// shipped picture that draws in the colour asked for.
TEST(DesignIcons, EverySymbolInUseMapsToAShippedGlyph)
{
    QSet<QString> used;
    const QRegularExpression symbolLine(QStringLiteral("symbol.*"));
    const QRegularExpression quoted(QStringLiteral("\"([a-z]+(?:\\.[a-z]+)*)\""));
    QDirIterator files(QStringLiteral(":/qt-project.org/imports/Tavrik/Design"), {QStringLiteral("*.qml")}, QDir::Files,
                       QDirIterator::Subdirectories);
    int fileCount = 0;
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        ++fileCount;
        for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
            if (!line.contains(QLatin1String("symbol")))
                continue;
            for (auto match = quoted.globalMatch(line); match.hasNext();)
                used << match.next().captured(1);
        }
    }
    EXPECT_GT(fileCount, 20);
    for (const char* name :
         {"checkmark", "chevron.down", "icloud.and.arrow.up", "exclamationmark.triangle", "checkmark.circle", "info.circle"})
        EXPECT_TRUE(used.contains(QLatin1String(name))) << name;
    for (const QString& symbol : used)
        EXPECT_TRUE(ds::iconResource(symbol)) << symbol.toStdString();

    EXPECT_TRUE(QFile::exists(QStringLiteral(":/qt-project.org/imports/Tavrik/Design/icons/LICENSE")));
    for (const QString& symbol : ds::iconSymbols()) {
        SCOPED_TRACE(symbol.toStdString());
        const QImage image = ds::iconImage(symbol, {28, 28}, QColor(0x12, 0x34, 0x56)).convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(image.size(), QSize(28, 28));
        int covered = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb pixel = image.pixel(x, y);
                if (qAlpha(pixel) == 255) {
                    ++covered;
                    EXPECT_EQ(pixel, qRgb(0x12, 0x34, 0x56));
                }
            }
        }
        EXPECT_GT(covered, 10);
    }
    EXPECT_TRUE(ds::iconImage(QStringLiteral("no.such.symbol"), {28, 28}, Qt::black).isNull());
}

TEST(DesignIcons, QmlImagesAskTheProviderWithTheirColour)
{
    Appearance appearance;
    appearance.set(true);
    Loaded loaded(QStringLiteral("DSIcon { symbol: 'pin'; size: 14; color: DS.accent }"));
    ASSERT_TRUE(loaded.item) << loaded.error.toStdString();
    EXPECT_EQ(loaded.item->property("status").toInt(), 1) << "Image.Ready";
    EXPECT_EQ(loaded.item->property("sourceSize").toSize(), QSize(14, 14));
}

// The gallery in both appearances: rendered to the build folder on every run,
// and into the source tree's reference pictures with TAVRIK_WRITE_REFERENCE=1.
TEST(DesignGallery, RendersEveryComponentInBothAppearances)
{
    Appearance appearance;
    const QString referenceDir = QString::fromUtf8(TAVRIK_SOURCE_DIR) + QStringLiteral("/tests/ui/reference/design");
    const bool writeReference = qEnvironmentVariableIntValue("TAVRIK_WRITE_REFERENCE") == 1;
    if (writeReference)
        QDir().mkpath(referenceDir);
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        appearance.set(dark);
        QQmlEngine engine;
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/test/Gallery.qml")));
        std::unique_ptr<QQuickItem> gallery(qobject_cast<QQuickItem*>(component.create()));
        ASSERT_TRUE(gallery) << component.errorString().toStdString();
        QQuickWindow window;
        gallery->setParentItem(window.contentItem());
        QMetaObject::invokeMethod(gallery.get(), "openLists");
        // The first frame lays the columns out, which settles the height.
        window.resize(gallery->size().toSize());
        window.grabWindow();
        window.resize(gallery->size().toSize());
        const QImage image = window.grabWindow();
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), gallery->size().toSize());

        // Not blank: the background dominates, but many other colours show.
        QSet<QRgb> colours;
        for (int y = 0; y < image.height(); y += 3) {
            for (int x = 0; x < image.width(); x += 3)
                colours.insert(image.pixel(x, y));
        }
        EXPECT_GT(colours.size(), 200);
        EXPECT_EQ(QColor(image.pixel(2, 2)), dark ? QColor(0x1C, 0x1B, 0x1A) : QColor(0xFB, 0xFA, 0xF8));

        const QString name = dark ? QStringLiteral("gallery-dark.png") : QStringLiteral("gallery-light.png");
        EXPECT_TRUE(image.save(name));
        if (writeReference) {
            EXPECT_TRUE(image.save(referenceDir + QLatin1Char('/') + name));
        }
    }
}

} // namespace
} // namespace tavrik

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    tavrik::ds::useControlStyle();
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
