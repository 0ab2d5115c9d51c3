// The home window's small views offscreen: the page frame, the sidebar row,
// the answer's placeholder and its source buttons. With
// TAVRIK_WRITE_REFERENCE=1 it also writes their pictures, light and dark, to
// tests/ui/reference/home/ for review.
#include "ui/home/HomeText.h"

#include "database/SearchHit.h"
#include "ui/meetings/MeetingsUiSupport.h"

#include <QMouseEvent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(Tavrik_HomePlugin)

namespace tavrik {
namespace {

using namespace Qt::Literals::StringLiterals;

const Calendar kUTC{QTimeZone::utc(), Qt::Monday};
const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);

SearchHit hit(const QString& app, const QString& title, const QDateTime& at)
{
    SearchHit result;
    result.capturedAt = at;
    result.bundleID = u"org.example."_s + app.toLower();
    result.appName = app;
    result.windowTitle = title;
    return result;
}

TEST(SourceTextTest, ChipAndAccessibilityTexts)
{
    const QDateTime morning(QDate(2025, 3, 5), QTime(9, 41), QTimeZone::utc());
    const QString forty = u"0123456789012345678901234567890123456789"_s;
    struct Case {
        const char* name;
        SearchHit hit;
        QString chip;
    };
    const Case cases[] = {
        {"empty title: the app name", hit(u"Firefox"_s, {}, morning), u"Firefox \u00B7 9:41\u202FAM"_s},
        {"41 characters: the first 40", hit(u"Firefox"_s, forty + u"X"_s, morning), forty + u" \u00B7 9:41\u202FAM"_s},
        {"40 characters: whole", hit(u"Firefox"_s, forty, morning), forty + u" \u00B7 9:41\u202FAM"_s},
        // Characters as the user sees them: a flag is one.
        {"graphemes count, not code units", hit(u"Maps"_s, QString(39, u'a') + u"\U0001F1E9\U0001F1EAz"_s, morning),
         QString(39, u'a') + u"\U0001F1E9\U0001F1EA \u00B7 9:41\u202FAM"_s},
        {"another day: the time only", hit(u"Mail"_s, u"Inbox"_s, morning.addDays(-40)), u"Inbox \u00B7 9:41\u202FAM"_s},
    };
    for (const Case& c : cases) {
        // The locale's short time may use a narrow or a plain space before AM.
        QString chip = sourceChipText(c.hit, kUTC, kEnglish);
        EXPECT_EQ(chip.replace(u'\u202F', u' '), QString(c.chip).replace(u'\u202F', u' ')) << c.name;
    }
    QString label = sourceAccessibleLabel(3, hit(u"Firefox"_s, u"A long title that the chip shows"_s, morning.addDays(-1)), kUTC, kEnglish);
    EXPECT_EQ(label.replace(u'\u202F', u' '), u"Source 3: Firefox, 9:41 AM"_s);
}

class HomeViewsTest : public ::testing::Test {
protected:
    void show(const char* document, const QVariantMap& properties, QSize size)
    {
        m_view = test::createView(m_engine, document, properties);
        ASSERT_TRUE(m_view);
        m_window.resize(size);
        m_view->setParentItem(m_window.contentItem());
        m_view->setSize(size);
        m_window.setColor(DS::instance()->background());
        m_window.show();
        QCoreApplication::processEvents();
    }

    void TearDown() override
    {
        if (m_view)
            m_view->setParentItem(nullptr);
    }

    void moveMouse(QPointF at)
    {
        QMouseEvent move(QEvent::MouseMove, at, m_window.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&m_window, &move);
        test::settle();
    }

    void click(QPointF at)
    {
        QMouseEvent press(QEvent::MouseButtonPress, at, m_window.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&m_window, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, m_window.mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&m_window, &release);
        QCoreApplication::processEvents();
    }

    static QPointF centre(QQuickItem* item)
    {
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    }

    QQmlEngine m_engine;
    QQuickWindow m_window;
    std::unique_ptr<QQuickItem> m_view;
};

TEST_F(HomeViewsTest, PageColumnStaysAtMost820AtTheLeadingEdgeAndScrollsWithItsHeader)
{
    show("import QtQuick\nimport QtQuick.Layouts\nimport Tavrik.Design\nimport Tavrik.Home\n"
         "HomePage { title: \"Connections\"; subtitle: \"Apps and services your memory draws on.\"\n"
         "  ColumnLayout { Layout.fillWidth: true; spacing: 12\n"
         "  Repeater { model: 12; DSCard { Layout.fillWidth: true; implicitHeight: 90\n"
         "    Text { x: 16; y: 16; text: \"Card \" + (index + 1); font: DS.font(DS.BodyStrong); color: DS.text } } } } }",
         {}, {1240, 640});
    QQuickItem* column = test::findVisible(m_view.get(), "homePageColumn");
    ASSERT_TRUE(column);
    EXPECT_EQ(column->mapToScene({0, 0}), QPointF(32, 32));
    EXPECT_EQ(column->width(), 820);
    test::writeReference(m_window, "home", "page");

    m_view->setWidth(600);
    QCoreApplication::processEvents();
    EXPECT_EQ(column->width(), 600 - 64);

    // Taller than the window: the header goes up with the cards.
    QQuickItem* header = test::findVisible(m_view.get(), "homePageHeader");
    ASSERT_TRUE(header);
    const double top = header->mapToScene({0, 0}).y();
    QObject* flickable = m_view->property("contentItem").value<QObject*>();
    ASSERT_TRUE(flickable);
    flickable->setProperty("contentY", 200);
    QCoreApplication::processEvents();
    EXPECT_EQ(header->mapToScene({0, 0}).y(), top - 200);
}

TEST_F(HomeViewsTest, SidebarRowsShowSelectionHoverAndCounts)
{
    show("import QtQuick\nimport Tavrik.Design\nimport Tavrik.Home\n"
         "Rectangle { color: DS.sidebar\n"
         "  property int clicks: 0\n"
         "  Column { x: 10; y: 12; width: 200; spacing: 2\n"
         "    SidebarItem { objectName: \"chat\"; width: parent.width; title: \"Chat\"; symbol: \"bubble.left\"; isSelected: true }\n"
         "    SidebarItem { objectName: \"brain\"; width: parent.width; title: \"Brain\"; symbol: \"sparkles\"; count: 0;"
         " onClicked: parent.parent.clicks++ }\n"
         "    SidebarItem { objectName: \"meetings\"; width: parent.width; title: \"Meetings\"; symbol: \"person.2\"; count: 1204 }\n"
         "    SidebarItem { objectName: \"long\"; width: parent.width; title: \"A section with a title far too long for the sidebar\";"
         " symbol: \"gearshape\" } } }",
         {}, {220, 150});
    auto row = [this](const char* name) { return test::findVisible(m_view.get(), name); };
    auto fill = [](QQuickItem* item) { return test::findVisible(item, "sidebarItemFill")->property("color").value<QColor>(); };
    auto count = [](QQuickItem* item) { return test::findVisible(item, "sidebarItemCount"); };
    ASSERT_TRUE(row("chat") && row("brain") && row("meetings") && row("long"));

    EXPECT_EQ(row("chat")->height(), 28);
    EXPECT_FALSE(count(row("chat"))) << "no count, no badge";
    ASSERT_TRUE(count(row("brain")));
    EXPECT_EQ(count(row("brain"))->property("text").toString(), u"0"_s);
    EXPECT_EQ(count(row("meetings"))->property("text").toString(), u"1204"_s);
    EXPECT_TRUE(test::findVisible(row("long"), "sidebarItemTitle")->property("truncated").toBool());

    // A selected row keeps its fill under the pointer; others show the hover fill.
    EXPECT_EQ(fill(row("chat")), DS::instance()->accentSoft());
    moveMouse(centre(row("chat")));
    EXPECT_EQ(fill(row("chat")), DS::instance()->accentSoft());
    moveMouse(centre(row("brain")));
    EXPECT_EQ(fill(row("brain")), DS::instance()->hover());
    EXPECT_EQ(fill(row("chat")), DS::instance()->accentSoft());
    test::writeReference(m_window, "home", "sidebar");
    moveMouse({215, 145});
    EXPECT_EQ(fill(row("brain")).alpha(), 0);

    click(centre(row("brain")));
    EXPECT_EQ(m_view->property("clicks").toInt(), 1);
    EXPECT_EQ(fill(row("brain")).alpha(), 0) << "the row keeps no selection of its own";
}

TEST_F(HomeViewsTest, PlaceholderBarsAndSourceButtons)
{
    const QDateTime at(QDate(2025, 3, 5), QTime(9, 41), QTimeZone::utc());
    const SearchHit sources[] = {hit(u"Firefox"_s, u"Quarterly plan \u2013 shared document with a very long title"_s, at),
                                 hit(u"Slack"_s, {}, at.addSecs(-3600)), hit(u"Terminal"_s, u"build"_s, at.addDays(-2))};
    QVariantList chips, labels, bundles;
    for (int i = 0; i < 3; ++i) {
        chips << sourceChipText(sources[i], kUTC, kEnglish);
        labels << sourceAccessibleLabel(i + 1, sources[i], kUTC, kEnglish);
        bundles << sources[i].bundleID;
    }
    show("import QtQuick\nimport Tavrik.Design\nimport Tavrik.Home\n"
         "Rectangle { color: DS.background\n"
         "  property var chips; property var labels; property var bundles; property var opened: []\n"
         "  Column { x: 24; y: 24; width: parent.width - 48; spacing: 16\n"
         "    AnswerSkeleton { objectName: \"skeleton\"; width: parent.width }\n"
         "    Flow { width: parent.width; spacing: 6\n"
         "      Repeater { model: 3; SourceButton { objectName: \"source\" + (model.index + 1); index: model.index + 1;"
         " chipText: chips[model.index]; accessibleLabel: labels[model.index]; bundleID: bundles[model.index];"
         " onClicked: opened = opened.concat([model.index + 1]) } } } } }",
         {{u"chips"_s, chips}, {u"labels"_s, labels}, {u"bundles"_s, bundles}}, {900, 160});

    auto barWidths = [this] {
        QList<double> widths;
        for (QQuickItem* bar : test::findAllVisible(m_view.get(), "answerSkeletonBar"))
            widths << bar->width();
        return widths;
    };
    EXPECT_EQ(barWidths(), (QList<double>{680, 632, 280}));

    QQuickItem* third = test::findVisible(m_view.get(), "source3");
    ASSERT_TRUE(third);
    EXPECT_EQ(test::findVisible(third, "sourceBadgeText")->property("text").toString(), u"3"_s);
    EXPECT_EQ(test::findVisible(third, "sourceChip")->property("text").toString(), chips[2].toString());

    // Pointer over a source: badge and chip turn together, and back.
    QQuickItem* badge = test::findVisible(third, "sourceBadge");
    QQuickItem* chip = test::findVisible(third, "sourceChip");
    moveMouse(centre(third));
    EXPECT_EQ(badge->property("color").value<QColor>(), DS::instance()->accentSoft());
    EXPECT_TRUE(chip->property("isOn").toBool());
    test::writeReference(m_window, "home", "answer");
    moveMouse({5, 155});
    EXPECT_EQ(badge->property("color").value<QColor>(), DS::instance()->sunken());
    EXPECT_FALSE(chip->property("isOn").toBool());

    click(centre(third));
    EXPECT_EQ(m_view->property("opened").toList(), (QVariantList{3}));

    // Narrow: the first two bars shrink with the window, the third stays at most 280.
    m_window.resize(300, 160);
    m_view->setSize({300, 160});
    QCoreApplication::processEvents();
    EXPECT_EQ(barWidths(), (QList<double>{252, 204, 252}));
}

} // namespace
} // namespace tavrik

TAVRIK_QML_TEST_MAIN()
