// Rewind's drawn items in a window, offscreen with the software scene graph:
// what the timeline bar reports for clicks, drags, hovering, scrolls and
// zooms; what the fitted frame reports for clicks on text lines and how its
// boxes look in either appearance; and the scroll-wheel catcher taking
// scrolls over it while clicks pass. With TAVRIK_WRITE_REFERENCE=1 it also
// writes the bar and the frame, light and dark, to tests/ui/reference/rewind/.
#include "ui/design/DesignIcons.h"
#include "ui/design/DesignSystem.h"
#include "ui/rewind/items/FittedFrame.h"
#include "ui/rewind/items/ScrollWheel.h"
#include "ui/rewind/items/TimelineBar.h"

#include <QDir>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(Tavrik_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Tavrik_Rewind_ItemsPlugin)

namespace tavrik::rewind {
namespace {

const QString kEditor = QStringLiteral("org.gnome.TextEditor");
const QString kBrowser = QStringLiteral("org.mozilla.firefox");
const QString kTerminal = QStringLiteral("org.gnome.Terminal");

// A window holding one item at a fixed place and size.
class Stage {
public:
    Stage(QQuickItem* item, QRectF geometry, QSize windowSize)
        : m_item(item)
    {
        m_window.setColor(DS::instance()->background());
        m_window.resize(windowSize);
        item->setParentItem(m_window.contentItem());
        item->setPosition(geometry.topLeft());
        item->setSize(geometry.size());
        m_window.show();
        if (!QTest::qWaitForWindowExposed(&m_window))
            ADD_FAILURE() << "the stage window was never exposed";
    }
    ~Stage()
    {
        if (m_item)
            m_item->setParentItem(nullptr);
    }
    QQuickWindow& window() { return m_window; }

    void mouse(QEvent::Type type, QPointF at, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, at, m_window.mapToGlobal(at), button, buttons, modifiers);
        QCoreApplication::sendEvent(&m_window, &event);
    }
    void click(QPointF at, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, modifiers);
        mouse(QEvent::MouseButtonRelease, at, Qt::NoButton, modifiers);
    }
    void drag(QPointF from, QPointF to)
    {
        mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
        mouse(QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
        mouse(QEvent::MouseMove, to, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, to, Qt::NoButton);
    }
    // Through the platform's input path, which turns moves into hover events.
    void hover(QPointF at)
    {
        QTest::mouseMove(&m_window, at.toPoint());
        QCoreApplication::processEvents();
    }
    bool wheel(QPointF at, QPoint angle, QPoint pixel = {}, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWheelEvent event(at, m_window.mapToGlobal(at), pixel, angle, Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&m_window, &event);
        return event.isAccepted();
    }
    void pinch(Qt::NativeGestureType type, QPointF at, double value)
    {
        QNativeGestureEvent event(type, QPointingDevice::primaryPointingDevice(), 2, at, at, m_window.mapToGlobal(at), value, QPointF());
        QCoreApplication::sendEvent(&m_window, &event);
    }
    QImage picture() { return m_window.grabWindow(); }

private:
    QQuickWindow m_window;
    QQuickItem* m_item;
};

double seconds(const QDateTime& time)
{
    return double(time.toMSecsSinceEpoch()) / 1000.0;
}

QDateTime dateAt(double seconds)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(seconds * 1000));
}

bool near(const QColor& a, const QColor& b, int tolerance = 3)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

QColor over(const QColor& top, double alpha, const QColor& below)
{
    return QColor::fromRgbF(float(top.redF() * alpha + below.redF() * (1 - alpha)), float(top.greenF() * alpha + below.greenF() * (1 - alpha)),
                            float(top.blueF() * alpha + below.blueF() * (1 - alpha)));
}

// A bar of 720 points over two hours from 10:00 local: ten seconds a point.
class TimelineBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DS::instance()->setDarkOverride(false);
        m_start = seconds(QDateTime(QDate(2024, 5, 10), QTime(10, 0)));
        m_bar.setHasRange(true);
        m_bar.setViewStart(dateAt(m_start));
        m_bar.setSpan(7200);
        m_bar.setPlayhead(dateAt(m_start + 3600));
        m_bar.setBucketSeconds(120);
        m_bar.setMoments({{m_start + 1000, kEditor}, {m_start + 1100, kEditor}, {m_start + 4000, kBrowser}});
    }
    void TearDown() override { DS::instance()->setDarkOverride(std::nullopt); }

    double xOf(double offset) const { return 24 + offset / 10; } // window x of a time offset

    double m_start = 0;
    TimelineBar m_bar;
    Stage m_stage{&m_bar, QRectF(24, 0, 720, 124), QSize(768, 124)};
};

TEST_F(TimelineBarTest, ClickSnapsToAMomentWithin24Points)
{
    QSignalSpy moved(&m_bar, &TimelineBar::playheadRequested);
    m_stage.click(QPointF(xOf(1000 + 230), 70)); // 23 points past the first moment, 13 before the second
    m_stage.click(QPointF(xOf(4000 - 235), 70)); // 23.5 points before the third
    m_stage.click(QPointF(xOf(6000), 70));       // 200 points from any
    ASSERT_EQ(moved.count(), 3);
    EXPECT_EQ(seconds(moved[0][0].toDateTime()), m_start + 1100);
    EXPECT_EQ(seconds(moved[1][0].toDateTime()), m_start + 4000);
    EXPECT_EQ(seconds(moved[2][0].toDateTime()), m_start + 6000) << "no moment near: the exact time";
}

TEST_F(TimelineBarTest, DragPicksAnOrderedStretchAndShortMovesClick)
{
    QSignalSpy picked(&m_bar, &TimelineBar::rangePicked);
    QSignalSpy moved(&m_bar, &TimelineBar::playheadRequested);
    m_stage.drag(QPointF(xOf(5000), 70), QPointF(xOf(2000), 70));
    ASSERT_GE(picked.count(), 1);
    EXPECT_EQ(seconds(picked.last()[0].toDateTime()), m_start + 2000);
    EXPECT_EQ(seconds(picked.last()[1].toDateTime()), m_start + 5000);
    EXPECT_EQ(moved.count(), 0);

    picked.clear();
    m_stage.drag(QPointF(xOf(6000), 70), QPointF(xOf(6000) + 3, 70));
    EXPECT_EQ(picked.count(), 0);
    EXPECT_EQ(moved.count(), 1) << "a move under 4 points is a click";
}

TEST_F(TimelineBarTest, HoverFindsTheMomentStrictlyWithin12Points)
{
    m_stage.hover(QPointF(xOf(4000 - 110), 70));
    EXPECT_EQ(m_bar.hovered(), 2);
    EXPECT_EQ(m_bar.hoveredBundleID(), kBrowser);
    EXPECT_EQ(m_bar.hoverCardX(), 400 - 11);
    m_stage.hover(QPointF(xOf(4000 - 120), 70));
    EXPECT_EQ(m_bar.hovered(), -1) << "exactly 12 points away";
    m_stage.hover(QPointF(xOf(1050), 70));
    EXPECT_EQ(m_bar.hovered(), 0) << "equally near: the earlier";
}

TEST_F(TimelineBarTest, WheelPansAndCtrlWheelZooms)
{
    QSignalSpy panned(&m_bar, &TimelineBar::panRequested);
    QSignalSpy zoomed(&m_bar, &TimelineBar::zoomRequested);
    m_stage.wheel(QPointF(300, 70), {}, QPoint(0, 30));
    m_stage.wheel(QPointF(300, 70), QPoint(-120, 0));
    m_stage.wheel(QPointF(300, 70), QPoint(0, 120), {}, Qt::ControlModifier);
    ASSERT_EQ(panned.count(), 2);
    EXPECT_DOUBLE_EQ(panned[0][0].toDouble(), -300) << "30 points up: the view moves 300 s earlier";
    EXPECT_DOUBLE_EQ(panned[1][0].toDouble(), kPointsPerNotch * 10);
    ASSERT_EQ(zoomed.count(), 1);
    EXPECT_DOUBLE_EQ(zoomed[0][0].toDouble(), kZoomPerNotch);
    EXPECT_EQ(seconds(zoomed[0][1].toDateTime()), m_start + (300 - 24) * 10);
}

TEST_F(TimelineBarTest, PinchZoomsFromTheSpanItBeganWith)
{
    QSignalSpy zoomed(&m_bar, &TimelineBar::zoomRequested);
    const QPointF at(xOf(3600), 70);
    m_stage.pinch(Qt::BeginNativeGesture, at, 0);
    m_stage.pinch(Qt::ZoomNativeGesture, at, 0.25);
    m_bar.setSpan(7200 / 1.25); // what the model makes of it
    m_stage.pinch(Qt::ZoomNativeGesture, at, 0.6);
    m_stage.pinch(Qt::EndNativeGesture, at, 0);
    m_stage.pinch(Qt::ZoomNativeGesture, at, 0.5);
    ASSERT_EQ(zoomed.count(), 3);
    EXPECT_DOUBLE_EQ(zoomed[0][0].toDouble(), 1.25);
    EXPECT_DOUBLE_EQ(zoomed[1][0].toDouble(), 1.6) << "the span becomes 7200 / (1.25 x 1.6)";
    EXPECT_DOUBLE_EQ(zoomed[2][0].toDouble(), 1.5) << "a new pinch starts from the span it finds";
    EXPECT_EQ(seconds(zoomed[0][1].toDateTime()), m_start + 3600);
}

TEST_F(TimelineBarTest, AsksForOneBucketPerTwelvePoints)
{
    QSignalSpy wanted(&m_bar, &TimelineBar::bucketSecondsWanted);
    m_bar.setWidth(360);
    m_bar.setSpan(3600);
    ASSERT_EQ(wanted.count(), 2);
    EXPECT_DOUBLE_EQ(wanted[0][0].toDouble(), 240);
    EXPECT_DOUBLE_EQ(wanted[1][0].toDouble(), 120);
}

TEST_F(TimelineBarTest, DrawsBandsInTheirTintAndNothingWithoutARange)
{
    const QColor sunken = DS::instance()->sunken();
    QImage picture = m_stage.picture();
    // Inside the editor's band (moments at 100 and 110 points), mid-track.
    EXPECT_TRUE(near(picture.pixelColor(int(xOf(1050)), 70), over(DS::instance()->tint(kEditor), 0.85, sunken)));
    EXPECT_TRUE(near(picture.pixelColor(int(xOf(3000)), 70), sunken)) << "no band where no moment is";
    EXPECT_TRUE(near(picture.pixelColor(int(xOf(3600)), 70), DS::instance()->accent())) << "the playhead";

    m_bar.setHasRange(false);
    EXPECT_EQ(m_bar.accessibleValue(), QStringLiteral("No memories"));
    picture = m_stage.picture();
    EXPECT_TRUE(near(picture.pixelColor(int(xOf(1050)), 70), DS::instance()->background()));
    EXPECT_TRUE(near(picture.pixelColor(int(xOf(3600)), 70), DS::instance()->background()));
}

// A 400 x 200 white picture in a 400 x 400 frame: fitted at (0, 100).
class FittedFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QImage white(400, 200, QImage::Format_RGB32);
        white.fill(Qt::white);
        m_frame.setImage(white);
        m_frame.setLines({{QStringLiteral("Plain text"), QRectF(0.1, 0.1, 0.5, 0.1)},
                          {QStringLiteral("Docs at https://one.example/a and https://two.example"), QRectF(0.1, 0.3, 0.5, 0.1)},
                          {QStringLiteral("Overlapping"), QRectF(0.4, 0.3, 0.5, 0.1)}});
        m_frame.setHighlights({QRectF(0.5, 0.5, 0.1, 0.1)});
    }
    void TearDown() override { DS::instance()->setDarkOverride(std::nullopt); }

    QPointF centreOf(int line) { return m_frame.lineBox(line).center(); }

    FittedFrame m_frame;
    Stage m_stage{&m_frame, QRectF(0, 0, 400, 400), QSize(400, 400)};
};

TEST_F(FittedFrameTest, ClicksCopyAndCtrlClickOffersOnlyTheFirstWebLink)
{
    m_frame.setTextMode(true);
    QSignalSpy copied(&m_frame, &FittedFrame::copyRequested);
    QSignalSpy links(&m_frame, &FittedFrame::linkRequested);
    const QPointF linkLine(m_frame.lineBox(1).left() + 10, m_frame.lineBox(1).center().y());

    m_stage.click(linkLine, Qt::ControlModifier);
    ASSERT_EQ(links.count(), 1);
    EXPECT_EQ(links[0][0].toUrl(), QUrl(QStringLiteral("https://one.example/a")));
    EXPECT_EQ(copied.count(), 0);

    m_stage.click(linkLine);
    m_stage.click(centreOf(0), Qt::ControlModifier);
    ASSERT_EQ(copied.count(), 2);
    EXPECT_EQ(copied[0][0].toInt(), 1);
    EXPECT_EQ(copied[1][1].toString(), QStringLiteral("Plain text")) << "Ctrl on a line without a link copies";
    EXPECT_EQ(links.count(), 1);

    m_frame.setTextMode(false);
    m_stage.click(centreOf(0));
    EXPECT_EQ(copied.count(), 2) << "no line boxes outside text mode";
}

TEST_F(FittedFrameTest, HoverShowsTheTargetBeforeAnyClick)
{
    m_frame.setTextMode(true);
    m_stage.hover(QPointF(m_frame.lineBox(1).left() + 10, m_frame.lineBox(1).center().y()));
    EXPECT_EQ(m_frame.hovered(), 1);
    EXPECT_EQ(m_frame.hoveredLink(), QUrl(QStringLiteral("https://one.example/a")));
    EXPECT_TRUE(m_frame.toolTip().endsWith(QStringLiteral("  ·  Ctrl-click to open")));
    // Into the overlap of lines 1 and 2: the later box is on top and takes it.
    m_stage.hover(QPointF(m_frame.lineBox(2).left() + 10, m_frame.lineBox(2).center().y()));
    EXPECT_EQ(m_frame.hovered(), 2);
    EXPECT_EQ(m_frame.hoveredLink(), QUrl());
    m_stage.hover(QPointF(5, 5));
    EXPECT_EQ(m_frame.hovered(), -1);
}

TEST_F(FittedFrameTest, MatchBoxesMultiplyInTheLightColoursInBothAppearances)
{
    const QPointF centre = m_frame.matchBox(0).center(); // (220, 210)
    const QColor fill = ds::DynamicColor::make("FFE7A3", "5C4713").resolved(false);
    QColor seen[2];
    for (bool dark : {false, true}) {
        DS::instance()->setDarkOverride(dark);
        seen[dark] = m_stage.picture().pixelColor(centre.toPoint());
    }
    // Over white, multiply leaves the fill: three quarters of it over white.
    EXPECT_TRUE(near(seen[0], over(fill, 0.75, Qt::white))) << seen[0].name().toStdString();
    EXPECT_TRUE(near(seen[1], seen[0])) << seen[1].name().toStdString();

    m_frame.setTextMode(true);
    EXPECT_TRUE(near(m_stage.picture().pixelColor(centre.toPoint()), over(Qt::black, 0.25, Qt::white)))
        << "text mode dims and draws no match box";
}

// An item that counts what reaches it.
class Target : public QQuickItem {
public:
    Target()
    {
        setAcceptedMouseButtons(Qt::LeftButton);
    }
    int wheels = 0;
    int presses = 0;

protected:
    void wheelEvent(QWheelEvent* event) override
    {
        ++wheels;
        event->accept();
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        ++presses;
        event->accept();
    }
};

TEST(ScrollWheelCatcherTest, TakesScrollsOverItAndLetsClicksThrough)
{
    Target target;
    Stage stage(&target, QRectF(0, 0, 300, 200), QSize(300, 200));
    // The catcher covers the left half of the target; a second item lies in
    // front of both and would take wheels itself.
    ScrollWheelCatcher catcher;
    Target front;
    catcher.setParentItem(&target);
    catcher.setSize(QSizeF(150, 200));
    front.setParentItem(&target);
    front.setPosition(QPointF(100, 0));
    front.setSize(QSizeF(100, 50));
    ASSERT_EQ(catcher.watchedWindow(), &stage.window());

    QSignalSpy scrolled(&catcher, &ScrollWheelCatcher::scrolled);
    QSignalSpy zoomed(&catcher, &ScrollWheelCatcher::zoomed);
    stage.wheel(QPointF(50, 100), {}, QPoint(3, -5));
    stage.wheel(QPointF(120, 20), QPoint(0, 120)); // under the front item
    stage.wheel(QPointF(50, 100), {}, {});         // nothing moved, still taken
    stage.wheel(QPointF(50, 100), QPoint(0, -120), {}, Qt::ControlModifier);
    ASSERT_EQ(scrolled.count(), 2);
    EXPECT_EQ(scrolled[0][0].toDouble(), -5);
    EXPECT_EQ(scrolled[1][0].toDouble(), kPointsPerNotch);
    ASSERT_EQ(zoomed.count(), 1);
    EXPECT_DOUBLE_EQ(zoomed[0][0].toDouble(), 1 / kZoomPerNotch);
    EXPECT_EQ(target.wheels + front.wheels, 0);

    stage.wheel(QPointF(250, 100), QPoint(0, 120)); // outside the catcher
    EXPECT_EQ(scrolled.count(), 2);
    EXPECT_EQ(target.wheels, 1);

    stage.click(QPointF(50, 100));
    EXPECT_EQ(target.presses, 1) << "clicks reach what lies under the catcher";

    // Out of the window: no filter, scrolls reach the target.
    catcher.setParentItem(nullptr);
    EXPECT_EQ(catcher.watchedWindow(), nullptr);
    stage.wheel(QPointF(50, 100), QPoint(0, 120));
    EXPECT_EQ(scrolled.count(), 2);
    EXPECT_EQ(target.wheels, 2);
    catcher.setParentItem(&target);
    EXPECT_EQ(catcher.watchedWindow(), &stage.window());
    stage.wheel(QPointF(50, 100), QPoint(0, 120));
    EXPECT_EQ(scrolled.count(), 3);
    catcher.setParentItem(nullptr);
    front.setParentItem(nullptr);
}

TEST(RewindItemsModule, ImportsInQml)
{
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Tavrik.Rewind.Items\n"
                      "Item { TimelineBar { span: 3600 } FittedFrame { textMode: true } ScrollWheelCatcher {} }",
                      QUrl());
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    std::unique_ptr<QObject> root(component.create());
    ASSERT_TRUE(root);
    EXPECT_EQ(root->findChild<TimelineBar*>()->span(), 3600);
    EXPECT_TRUE(root->findChild<FittedFrame*>()->textMode());
}

// The pictures for review: a day of moments on the bar, and a frame with
// match boxes, each light and dark.
std::vector<BarMoment> dayOfMoments(double dayStart)
{
    const QString apps[] = {kEditor, kBrowser, kTerminal, QStringLiteral("org.gnome.Nautilus"), QStringLiteral("thunderbird")};
    std::vector<BarMoment> moments;
    // Working hours with a lunch gap, a few apps taking turns in stretches.
    for (double t = dayStart + 8.5 * 3600; t < dayStart + 18 * 3600; t += 72) {
        if (t > dayStart + 12.5 * 3600 && t < dayStart + 13.25 * 3600)
            continue;
        // Mostly one app per 40 minutes, with a short switch now and then.
        const int stretch = int((t - dayStart) / 2400);
        const bool aside = int(t - dayStart) % 1800 < 150;
        moments.push_back({t, apps[(stretch * 3 + (aside ? 2 : 0)) % 5]});
    }
    return moments;
}

QFont frameFont()
{
    QFont font = ds::font(ds::TextRole::body);
    font.setPixelSize(22);
    return font;
}

const char* const kFrameLines[] = {"Quarterly planning notes", "The budget for the second half moves towards tooling,",
                                   "as agreed in the review on Tuesday. Planning continues", "with the design team next week.",
                                   "See https://intranet.example/planning for the figures."};

// The box of `word` after `before` on a line of the frame, normalised.
QRectF wordBox(int line, const char* before, const char* word)
{
    const QFontMetricsF metrics(frameFont());
    const double x = 290 + metrics.horizontalAdvance(QString::fromLatin1(before));
    const double baseline = 120 + line * 48;
    return QRectF(x / 1280, (baseline - metrics.ascent()) / 720, metrics.horizontalAdvance(QString::fromLatin1(word)) / 1280,
                  (metrics.ascent() + metrics.descent()) / 720);
}

QImage frameImage()
{
    QImage image(1280, 720, QImage::Format_RGB32);
    image.fill(QColor(0xF6, 0xF7, 0xF9));
    QPainter painter(&image);
    painter.fillRect(QRect(0, 0, 1280, 44), QColor(0x2B, 0x2D, 0x31));
    painter.fillRect(QRect(0, 44, 240, 676), QColor(0xE9, 0xEB, 0xEF));
    painter.setFont(frameFont());
    painter.setPen(QColor(0x20, 0x22, 0x26));
    for (int i = 0; i < 5; ++i)
        painter.drawText(QPoint(290, 120 + i * 48), QString::fromLatin1(kFrameLines[i]));
    return image;
}

TEST(RewindReferencePictures, Write)
{
    if (qEnvironmentVariableIntValue("TAVRIK_WRITE_REFERENCE") != 1)
        GTEST_SKIP() << "set TAVRIK_WRITE_REFERENCE=1 to write them";
    const QString folder = QString::fromUtf8(TAVRIK_SOURCE_DIR) + QStringLiteral("/tests/ui/reference/rewind");
    QDir().mkpath(folder);
    const double day = seconds(QDateTime(QDate(2024, 5, 10), QTime(0, 0)));
    for (bool dark : {false, true}) {
        DS::instance()->setDarkOverride(dark);
        const QString suffix = dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png");
        {
            TimelineBar bar;
            bar.setHasRange(true);
            bar.setViewStart(dateAt(day + 7 * 3600));
            bar.setSpan(12 * 3600);
            bar.setBucketSeconds(12 * 3600 / (900 / 12.0));
            bar.setPlayhead(dateAt(day + 11 * 3600 + 17 * 60 + 42));
            bar.setMoments(dayOfMoments(day));
            bar.setSelectionStart(dateAt(day + 14 * 3600));
            bar.setSelectionEnd(dateAt(day + 15.5 * 3600));
            bar.setSearchHitList({dateAt(day + 9.2 * 3600), dateAt(day + 10 * 3600), dateAt(day + 16.4 * 3600)});
            bar.setMeetingList({QVariantMap{{QStringLiteral("start"), dateAt(day + 9.5 * 3600)},
                                            {QStringLiteral("end"), dateAt(day + 10.25 * 3600)}}});
            QVariantMap icons;
            const char* symbols[] = {"doc", "magnifyingglass", "cpu", "tray", "note.text"};
            const QString apps[] = {kEditor, kBrowser, kTerminal, QStringLiteral("org.gnome.Nautilus"), QStringLiteral("thunderbird")};
            for (int i = 0; i < 5; ++i)
                icons.insert(apps[i], ds::iconImage(QString::fromLatin1(symbols[i]), QSize(28, 28), DS::instance()->tint(apps[i]).darker(130)));
            bar.setIcons(icons);
            Stage stage(&bar, QRectF(24, 0, 900, 124), QSize(948, 124));
            stage.hover(QPointF(24 + 900.0 * 8.05 / 12, 70));
            ASSERT_TRUE(stage.picture().save(folder + QStringLiteral("/timeline-bar") + suffix));
        }
        {
            FittedFrame frame;
            frame.setImage(frameImage());
            frame.setHighlights({wordBox(0, "", "Quarterly"), wordBox(2, "as agreed ", "in the review"), wordBox(2, "as agreed in the review on Tuesday. ", "Planning")});
            Stage stage(&frame, QRectF(0, 0, 640, 420), QSize(640, 420));
            ASSERT_TRUE(stage.picture().save(folder + QStringLiteral("/fitted-frame") + suffix));
        }
    }
    DS::instance()->setDarkOverride(std::nullopt);
}

} // namespace
} // namespace tavrik::rewind

int main(int argc, char** argv)
{
    ::umask(077);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("QT_QUICK_BACKEND", "software", 1);
    QGuiApplication app(argc, argv);
    tavrik::ds::registerBundledFonts();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
