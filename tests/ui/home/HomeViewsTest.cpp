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
#include <QTest>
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
        {"one word of 41 characters: 39 and an ellipsis", hit(u"Firefox"_s, forty + u"X"_s, morning),
         forty.left(39) + u"\u2026 \u00B7 9:41\u202FAM"_s},
        {"40 characters: whole", hit(u"Firefox"_s, forty, morning), forty + u" \u00B7 9:41\u202FAM"_s},
        {"a long title ends after its last whole word",
         hit(u"Firefox"_s, u"Quarterly planning review for the design team"_s, morning),
         u"Quarterly planning review for the\u2026 \u00B7 9:41\u202FAM"_s},
        {"a cut at a word's end keeps that word, not the dash after it",
         hit(u"Firefox"_s, u"Quarterly plan \u2013 shared document with a very long title"_s, morning),
         u"Quarterly plan \u2013 shared document with a\u2026 \u00B7 9:41\u202FAM"_s},
        // Characters as the user sees them: a flag is one.
        {"graphemes count, not code units", hit(u"Maps"_s, QString(38, u'a') + u" \U0001F1E9\U0001F1EA"_s, morning),
         QString(38, u'a') + u" \U0001F1E9\U0001F1EA \u00B7 9:41\u202FAM"_s},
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

    static QPointF centre(QQuickItem* item) { return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)); }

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
         "    DSAnswerSkeleton { objectName: \"skeleton\"; width: parent.width }\n"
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

// Local times: the strip's texts are in the system's zone.
QDateTime local(int hour, int minute, int day = 5)
{
    return QDateTime(QDate(2025, 3, day), QTime(hour, minute));
}

QVariantList slotsFrom(const QDateTime& first, const QStringList& kinds)
{
    QVariantList list;
    for (int i = 0; i < kinds.size(); ++i)
        list << QVariantMap{{u"start"_s, first.addSecs(900 * i)}, {u"kind"_s, kinds[i]}, {u"moments"_s, 10 + i}};
    return list;
}

QString plain(QString text)
{
    return text.replace(u'\u202F', u' ');
}

class DayStripViewTest : public HomeViewsTest {
protected:
    void showStrip(const QVariantList& daySlots, const QDateTime& day, const QDateTime& now, int width = 640)
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        show("import QtQuick\nimport Tavrik.Design\nimport Tavrik.Home\n"
             "Rectangle { color: DS.background\n"
             "  property alias strip: strip\n"
             "  DayStrip { id: strip; x: 20; y: 20; width: parent.width - 40\n"
             "    onRangeChosen: (lower, upper) => { rangeStart = lower; rangeEnd = upper; hasRange = true } } }",
             {}, {width, 230});
        m_strip = m_view->property("strip").value<QQuickItem*>();
        ASSERT_TRUE(m_strip);
        m_strip->setProperty("day", day);
        m_strip->setProperty("now", now);
        m_strip->setProperty("daySlots", daySlots);
        QCoreApplication::processEvents();
    }

    QString text(const char* name) const { return plain(test::findVisible(m_strip, name)->property("text").toString()); }

    QList<bool> outlined() const
    {
        QList<bool> result;
        for (QQuickItem* bar : test::findAllVisible(m_strip, "dayStripBar"))
            result << (bar->property("border").value<QObject*>()->property("width").toDouble() > 0);
        return result;
    }

    // A press at one bar and a release at another, in the bars row's coordinates.
    void drag(double fromX, double toX)
    {
        QQuickItem* bars = test::findVisible(m_strip, "dayStripBars");
        const QPointF from = bars->mapToScene({fromX, 20});
        const QPointF to = bars->mapToScene({toX, 20});
        // Through the window system, as a real pointer: the press grabs, so
        // moves outside the bars still reach them.
        QTest::mousePress(&m_window, Qt::LeftButton, {}, from.toPoint());
        QTest::mouseMove(&m_window, to.toPoint());
        m_duringDrag = outlined();
        QTest::mouseRelease(&m_window, Qt::LeftButton, {}, to.toPoint());
        QCoreApplication::processEvents();
    }

    std::pair<QDateTime, QDateTime> range() const
    {
        return {m_strip->property("rangeStart").toDateTime(), m_strip->property("rangeEnd").toDateTime()};
    }

    QQuickItem* m_strip = nullptr;
    QList<bool> m_duringDrag;
};

TEST_F(DayStripViewTest, ClicksAndDragsChooseWholeSlotsClampedToTheBars)
{
    const QStringList kinds{u"away"_s,  u"light"_s, u"busy"_s,  u"call"_s, u"call"_s, u"busy"_s,
                            u"light"_s, u"away"_s,  u"light"_s, u"busy"_s, u"busy"_s, u"light"_s};
    showStrip(slotsFrom(local(9, 0), kinds), local(9, 0), local(16, 0));
    EXPECT_EQ(text("dayStripTitle"), u"Today"_s);
    EXPECT_EQ(text("dayStripHint"), u"Drag across a stretch to ask about it"_s);
    EXPECT_EQ(text("dayStripFirstTime"), u"9:00 AM"_s);
    EXPECT_EQ(text("dayStripLastTime"), u"now"_s);
    // Wide: bars of 22 points, and the labels row as wide as the bars.
    EXPECT_EQ(test::findVisible(m_strip, "dayStripBars")->width(), 12 * 22);
    EXPECT_EQ(test::findVisible(m_strip, "dayStripTimes")->width(), 12 * 22);
    test::writeReference(m_window, "home", "day-strip");

    struct Case {
        const char* name;
        double fromX, toX;
        QDateTime lower, upper;
    };
    const Case cases[] = {
        {"a click chooses one slot", 3 * 22 + 5, 3 * 22 + 5, local(9, 45), local(10, 0)},
        {"left to right", 22 + 1, 4 * 22 + 21, local(9, 15), local(10, 15)},
        {"right to left is the same", 4 * 22 + 21, 22 + 1, local(9, 15), local(10, 15)},
        {"past the last bar", 10 * 22, 12 * 22 + 150, local(11, 30), local(12, 0)},
        {"past the first bar", 2 * 22, -30, local(9, 0), local(9, 45)},
    };
    for (const Case& c : cases) {
        drag(c.fromX, c.toX);
        EXPECT_EQ(range(), std::make_pair(c.lower, c.upper)) << c.name;
    }
    EXPECT_EQ(text("dayStripHint"), u"Asking about 9:00 AM\u20139:45 AM"_s);
    EXPECT_EQ(outlined(), (QList<bool>{true, true, true, false, false, false, false, false, false, false, false, false}));
    test::writeReference(m_window, "home", "day-strip-range");

    // During a drag only the dragged bars are outlined.
    drag(5 * 22 + 2, 6 * 22 + 2);
    EXPECT_EQ(m_duringDrag, (QList<bool>{false, false, false, false, false, true, true, false, false, false, false, false}));

    // A range off the slot boundaries: from a second before its start, not at its end.
    m_strip->setProperty("rangeStart", local(9, 15, 5).addSecs(1));
    m_strip->setProperty("rangeEnd", local(9, 45));
    QCoreApplication::processEvents();
    EXPECT_EQ(outlined(), (QList<bool>{false, true, true, false, false, false, false, false, false, false, false, false}));
}

TEST_F(DayStripViewTest, AnEarlierDayEndsAtItsLastSlotAndTwoSlotsKeepTheLabelsReadable)
{
    showStrip(slotsFrom(local(17, 30, 4), {u"busy"_s, u"light"_s}), local(17, 40, 4), local(8, 0));
    EXPECT_EQ(text("dayStripTitle"), u"Tuesday, March 4"_s);
    EXPECT_EQ(text("dayStripFirstTime"), u"5:30 PM"_s);
    EXPECT_EQ(text("dayStripLastTime"), u"6:00 PM"_s);
    EXPECT_EQ(test::findVisible(m_strip, "dayStripTimes")->width(), 110);
    test::writeReference(m_window, "home", "day-strip-yesterday");

    // No slots: nothing to hit, a gesture changes nothing.
    m_strip->setProperty("daySlots", QVariantList());
    QCoreApplication::processEvents();
    drag(5, 5);
    EXPECT_FALSE(m_strip->property("hasRange").toBool());
    EXPECT_EQ(text("dayStripFirstTime"), QString());
    EXPECT_EQ(text("dayStripLastTime"), QString());

    // Very narrow slots: the space beside a bar is 15% of the slot.
    QVariantList many = slotsFrom(local(0, 0, 4), QStringList(96, u"call"_s));
    m_strip->setProperty("daySlots", many);
    QCoreApplication::processEvents();
    const QList<QQuickItem*> bars = test::findAllVisible(m_strip, "dayStripBar");
    ASSERT_EQ(bars.size(), 96);
    const double slot = test::findVisible(m_strip, "dayStripBars")->width() / 96;
    EXPECT_LT(slot, 10);
    EXPECT_NEAR(bars[0]->width(), slot * 0.7, 1e-6);
}

} // namespace
} // namespace tavrik

TAVRIK_QML_TEST_MAIN()
