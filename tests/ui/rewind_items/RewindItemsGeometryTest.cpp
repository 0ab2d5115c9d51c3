// The geometry behind Rewind's drawn items, as tables: ticks, bands and the
// nearest moment of the timeline bar, the fitted frame and its boxes, links in
// screen text, and wheel and pinch input. Run with TZ=Asia/Kolkata (set by
// the test's registration), a zone half an hour off UTC.
#include "ui/rewind/items/FrameFit.h"
#include "ui/rewind/items/ScrollWheel.h"
#include "ui/rewind/items/TimelineLayout.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace tavrik::rewind {
namespace {

double at(const char* iso, const QTimeZone& zone)
{
    const QDateTime parsed = QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate);
    return double(QDateTime(parsed.date(), parsed.time(), zone).toMSecsSinceEpoch()) / 1000.0;
}

QString local(double seconds, const QTimeZone& zone)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(seconds * 1000), zone).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

TEST(TimelineTicks, RunsInAHalfHourZone)
{
    // The registration sets TZ; without it the cases below prove nothing.
    ASSERT_EQ(QTimeZone::systemTimeZone().offsetFromUtc(QDateTime::fromSecsSinceEpoch(1'700'000'000)), 19800);
}

TEST(TimelineTicks, CountFromLocalMidnight)
{
    const QTimeZone kolkata = QTimeZone::systemTimeZone();
    const QTimeZone berlin("Europe/Berlin");
    struct Case {
        const char* name;
        QTimeZone zone;
        const char* start;
        double span;
        QStringList expected; // local times; a leading '*' marks a day tick
    };
    const Case cases[] = {
        {"hours in a half-hour zone", kolkata, "2024-05-10T09:10:00", 14400,
         {"2024-05-10 10:00", "2024-05-10 11:00", "2024-05-10 12:00", "2024-05-10 13:00"}},
        {"six hours across midnight", kolkata, "2024-05-10T20:00:00", 86400,
         {"*2024-05-11 00:00", "2024-05-11 06:00", "2024-05-11 12:00", "2024-05-11 18:00"}},
        {"days at midnight", kolkata, "2024-05-10T12:00:00", 3 * 86400,
         {"*2024-05-11 00:00", "*2024-05-12 00:00", "*2024-05-13 00:00"}},
        {"a start on a tick keeps it", kolkata, "2024-05-10T09:00:00", 600,
         {"2024-05-10 09:00", "2024-05-10 09:01", "2024-05-10 09:02", "2024-05-10 09:03", "2024-05-10 09:04", "2024-05-10 09:05",
          "2024-05-10 09:06", "2024-05-10 09:07", "2024-05-10 09:08", "2024-05-10 09:09", "2024-05-10 09:10"}},
        {"a 23-hour day keeps wall-clock ticks", berlin, "2024-03-30T22:00:00", 86400,
         {"*2024-03-31 00:00", "2024-03-31 06:00", "2024-03-31 12:00", "2024-03-31 18:00"}},
        {"the hour that does not exist is left out", berlin, "2024-03-31T00:30:00", 14400,
         {"2024-03-31 01:00", "2024-03-31 03:00", "2024-03-31 04:00", "2024-03-31 05:00"}},
        {"a 25-hour day ends at the next midnight", berlin, "2024-10-27T12:00:00", 43200,
         {"2024-10-27 12:00", "2024-10-27 18:00", "*2024-10-28 00:00"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList got;
        for (const Tick& tick : timeTicks(at(c.start, c.zone), c.span, c.zone))
            got.append((tick.midnight ? QStringLiteral("*") : QString()) + local(tick.at, c.zone));
        EXPECT_EQ(got, c.expected);
    }
}

TEST(TimelineTicks, StepFollowsTheSpan)
{
    const std::pair<double, double> cases[] = {{300, 60},       {1199, 60},       {1200, 300},      {5400, 900},
                                               {14400, 3600},   {43199, 3600},    {43200, 21600},   {259199, 21600},
                                               {259200, 86400}, {1209600, 86400}};
    for (const auto& [span, step] : cases)
        EXPECT_EQ(tickStep(span), step) << span;
}

TEST(TimelineTicks, LabelsShowTheDayAtMidnight)
{
    const QTimeZone zone = QTimeZone::systemTimeZone();
    const QLocale locale(QLocale::English, QLocale::UnitedKingdom);
    EXPECT_EQ(tickLabel(Tick{at("2024-03-05T00:00:00", zone), true}, zone, locale), QStringLiteral("5 Mar"));
    EXPECT_EQ(tickLabel(Tick{at("2024-03-05T14:30:00", zone), false}, zone, locale), QStringLiteral("14:30"));
    EXPECT_EQ(playheadLabel(at("2024-03-05T14:30:07", zone), zone, locale), QStringLiteral("14:30:07"));
    EXPECT_EQ(tickLabel(Tick{at("2024-03-05T14:30:00", zone), false}, zone, QLocale::c()), QStringLiteral("14:30"))
        << "no seconds on a tick, also where the short time has them";
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(playheadLabel(at("2024-03-05T14:30:07", zone), zone, us), QStringLiteral("2:30:07 PM"));
}

TEST(TimelineBands, MergeAndSplitByBucket)
{
    // 1 second per point on a 1000-point bar; buckets of 10 s are 10 points.
    const BarScale scale{1000, 1000, 1000};
    struct Case {
        const char* name;
        std::vector<BarMoment> moments;
        double minWidth;
        std::vector<Band> expected;
    };
    const QString a = QStringLiteral("org.mozilla.firefox");
    const QString b = QStringLiteral("org.gnome.Terminal");
    const Case cases[] = {
        {"one moment is one bucket wide", {{1100, a}}, 10, {{a, 100, 110}}},
        {"moments within a bucket merge", {{1100, a}, {1115, a}, {1125, a}}, 10, {{a, 100, 135}}},
        {"a wider gap starts a new band", {{1100, a}, {1121, a}}, 10, {{a, 100, 110}, {a, 121, 131}}},
        {"another app between does not split",
         {{1100, a}, {1105, b}, {1110, a}},
         10,
         {{a, 100, 120}, {b, 105, 115}}},
        {"far outside takes no part, near outside does", {{960, a}, {975, b}, {2050, a}, {2029, b}}, 10, {{b, -25, -15}, {b, 1029, 1039}}},
        {"bands sort by start", {{1500, a}, {1200, b}}, 2, {{b, 200, 202}, {a, 500, 502}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(buildBands(c.moments, scale, c.minWidth), c.expected);
    }
    EXPECT_EQ(minimumBandWidth(10, scale), 10);
    EXPECT_EQ(minimumBandWidth(0.5, scale), 2) << "never narrower than 2 points";
}

TEST(TimelineNearest, StrictlyCloserEarlierWins)
{
    const std::vector<BarMoment> moments{{100, {}}, {110, {}}, {120, {}}};
    struct Case {
        double time;
        double tolerance;
        std::optional<std::size_t> expected;
    };
    const Case cases[] = {
        {105, 10, 0},           // equally near: the earlier
        {112, 10, 1},           //
        {132, 12, std::nullopt}, // exactly the tolerance away is not near
        {131.9, 12, 2},         //
        {50, 1000, 0},          //
    };
    for (const Case& c : cases)
        EXPECT_EQ(nearestMoment(moments, c.time, c.tolerance), c.expected) << c.time;
    EXPECT_EQ(nearestMoment({}, 1, 100), std::nullopt);
}

TEST(TimelineScale, PlacesAndBuckets)
{
    const BarScale scale{1000, 7200, 720};
    EXPECT_EQ(scale.secondsPerPoint(), 10);
    EXPECT_EQ(scale.xOf(1500), 50);
    EXPECT_EQ(scale.timeAt(50), 1500);
    EXPECT_EQ((BarScale{0, 600, 0}).secondsPerPoint(), 600) << "a bar without width counts as one point";
    EXPECT_EQ(bucketSecondsFor(7200, 720), 120);
    EXPECT_EQ(bucketSecondsFor(7200, 48), 900) << "at least eight buckets";
    EXPECT_EQ(hoverCardCenterX(10, 600), 90);
    EXPECT_EQ(hoverCardCenterX(300, 600), 300);
    EXPECT_EQ(hoverCardCenterX(590, 600), 510);
    EXPECT_EQ(hoverCardCenterX(100, 150), 60) << "a narrow bar centres the card at w - 90";
    EXPECT_EQ(bubbleX(2, 60, 600), 0);
    EXPECT_EQ(bubbleX(300, 60, 600), 270);
    EXPECT_EQ(bubbleX(599, 60, 600), 540);
}

TEST(FrameFit, FitsAndMaps)
{
    struct Case {
        QSizeF area;
        QSizeF image;
        QRectF expected;
    };
    const Case cases[] = {
        {{400, 400}, {1000, 500}, {0, 100, 400, 200}},
        {{400, 400}, {100, 50}, {0, 100, 400, 200}}, // enlarged
        {{300, 100}, {200, 200}, {100, 0, 100, 100}},
        {{400, 400}, {0, 500}, {}},
        {{0, 400}, {100, 50}, {}},
        {{-5, 400}, {100, 50}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fittedRect(c.area, c.image), c.expected) << c.area.width() << "x" << c.area.height();

    const QRectF fitted(0, 100, 400, 200);
    const QRectF match = matchBoxRect(mapNormalized(QRectF(0.5, 0.5, 0.1, 0.1), fitted));
    EXPECT_EQ(match.size(), QSizeF(48, 28));
    EXPECT_EQ(match.center(), QPointF(220, 210));
    EXPECT_EQ(lineBoxRect(QRectF(10, 10, 1, 1)), QRectF(7.5, 7.5, 6, 6));
    EXPECT_EQ(lineBoxRect(QRectF(10, 10, 40, 10)), QRectF(8, 8, 44, 14));
    EXPECT_EQ(matchBoxRect(mapNormalized(QRectF(0.5, 0.5, 0.1, 0.1), QRectF())), QRectF(-4, -4, 8, 8))
        << "an empty fit collapses boxes at the corner";
}

TEST(FrameFit, OffersOnlyWebLinks)
{
    const std::pair<const char*, const char*> cases[] = {
        {"see https://example.com/a?b=1.", "https://example.com/a?b=1"},
        {"two: http://one.example/x and https://two.example", "http://one.example/x"},
        {"(www.example.org)", "http://www.example.org"},
        {"HTTPS://EXAMPLE.COM/Path", "https://example.com/Path"},
        {"no address here", ""},
        {"ftp://files.example/x then https://web.example", ""}, // the first link is not a web one
        {"file:///etc/passwd", ""},
        {"javascript:alert(1)", ""},
        {"mailto:someone@example.com", ""},
        {"http://", ""},
    };
    for (const auto& [text, expected] : cases) {
        const std::optional<QUrl> link = firstWebLink(QString::fromUtf8(text));
        EXPECT_EQ(link ? link->toString() : QString(), QString::fromLatin1(expected)) << text;
    }
    EXPECT_EQ(lineToolTip(QStringLiteral("Docs at https://a.example")), QStringLiteral("Docs at https://a.example  ·  Ctrl-click to open"));
    EXPECT_EQ(lineToolTip(QStringLiteral("plain")), QStringLiteral("plain"));
}

TEST(ScrollWheel, DeltasAndZoomFactors)
{
    struct Case {
        QPoint angle;
        QPoint pixel;
        double delta;
    };
    const Case cases[] = {
        {{0, 0}, {3, -5}, -5},        // the larger axis
        {{0, 0}, {4, 4}, 4},          // a tie takes the vertical
        {{0, 0}, {-6, 2}, -6},        //
        {{0, 120}, {}, kPointsPerNotch},
        {{-240, 0}, {}, -2 * kPointsPerNotch},
        {{0, 120}, {0, 7}, 7},        // pixels win over angles
        {{}, {}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scrollDelta(c.angle, c.pixel), c.delta) << c.angle.x() << "," << c.angle.y() << " " << c.pixel.x() << "," << c.pixel.y();
    EXPECT_DOUBLE_EQ(wheelZoomFactor({0, 120}, {}), kZoomPerNotch);
    EXPECT_DOUBLE_EQ(wheelZoomFactor({0, -120}, {}), 1 / kZoomPerNotch);
    EXPECT_DOUBLE_EQ(wheelZoomFactor({}, {0, int(kPointsPerNotch)}), kZoomPerNotch);
    EXPECT_EQ(wheelZoomFactor({}, {}), 1);
}

TEST(ScrollWheel, PinchZoomsFromTheSpanItFound)
{
    PinchTracker pinch;
    double span = 7200;
    // The model divides its span by the factor and clamps it to 300 s at least.
    const auto apply = [&span](double factor) { span = std::max(span / factor, 300.0); };
    apply(pinch.update(0.25, span));
    EXPECT_DOUBLE_EQ(span, 7200 / 1.25);
    apply(pinch.update(0.6, span));
    EXPECT_DOUBLE_EQ(span, 7200 / 2.0);
    apply(pinch.update(99, span)); // clamped
    EXPECT_DOUBLE_EQ(span, 300);
    apply(pinch.update(-0.99, span)); // back out: from the base, not from the clamp
    EXPECT_NEAR(span, 7200 / 2.0, 1e-6);
    pinch.end();
    EXPECT_FALSE(pinch.active());
    apply(pinch.update(1, span));
    EXPECT_NEAR(span, 1800, 1e-6) << "the next pinch starts from the span it finds";
}

} // namespace
} // namespace tavrik::rewind
