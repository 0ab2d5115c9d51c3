// Stretches of one app from the main display's captures: glances absorbed,
// switches counted, deep work from 25 minutes on.
#include "insights/FocusReport.h"

#include "database/CaptureStore.h"
#include "database/Database.h"
#include "database/DatabaseTestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tavrik {
namespace {

const QDateTime kStart = QDateTime(QDate(2025, 3, 10), QTime(9, 0), QTimeZone::utc());

QDateTime at(double seconds)
{
    return kStart.addMSecs(qint64(seconds * 1000));
}

QList<FocusReport::Moment> moments(std::initializer_list<std::pair<double, const char*>> list)
{
    QList<FocusReport::Moment> result;
    for (const auto& [seconds, app] : list)
        result.append({at(seconds), QString::fromUtf8(app), QString::fromUtf8(app).toUpper()});
    return result;
}

TEST(FocusReportTest, StretchesGlancesAndSwitches)
{
    const struct {
        const char* name;
        QList<FocusReport::Moment> moments;
        QList<FocusReport::Stretch> stretches;
        int switches;
        QList<FocusReport::Glances> glances;
        double active;
    } table[] = {
        {"nothing", {}, {}, 0, {}, 0},
        {"one capture", moments({{0, "a"}}), {{"a", "A", at(0), at(90), 90}}, 0, {}, 90},
        {"a glance at b is absorbed",
         moments({{0, "a"}, {30, "a"}, {60, "a"}, {90, "b"}, {100, "a"}, {130, "a"}}),
         {{"a", "A", at(0), at(220), 210}},
         2,
         {{"b", "B", 1}},
         220},
        {"45 s of b is no glance",
         moments({{0, "a"}, {30, "a"}, {60, "a"}, {90, "b"}, {135, "a"}, {165, "a"}}),
         {{"a", "A", at(0), at(90), 90}, {"b", "B", at(90), at(135), 45}, {"a", "A", at(135), at(255), 120}},
         2,
         {},
         255},
        {"a return within 300 s continues", moments({{0, "a"}, {350, "a"}}), {{"a", "A", at(0), at(440), 180}}, 0, {}, 180},
        {"a later return starts anew",
         moments({{0, "a"}, {500, "a"}}),
         {{"a", "A", at(0), at(90), 90}, {"a", "A", at(500), at(590), 90}},
         0,
         {},
         180},
        // b is short, but a comes back 320 s after a's stretch ended.
        {"a late return leaves the glance a stretch",
         moments({{0, "a"}, {400, "b"}, {410, "a"}}),
         {{"a", "A", at(0), at(90), 90}, {"b", "B", at(400), at(410), 10}, {"a", "A", at(410), at(500), 90}},
         1,
         {},
         190},
    };
    for (const auto& row : table) {
        const FocusReport report = FocusReport::compute(row.moments);
        EXPECT_EQ(report.stretches, row.stretches) << row.name;
        EXPECT_EQ(report.switches, row.switches) << row.name;
        EXPECT_EQ(report.glances, row.glances) << row.name;
        EXPECT_EQ(report.activeSeconds, row.active) << row.name;
    }
}

TEST(FocusReportTest, DeepWorkLongestAndRate)
{
    FocusReport report;
    report.stretches = {{"a", "A", at(0), at(1499), 1499}, {"b", "B", at(2000), at(3500), 1500}, {"c", "C", at(4000), at(6000), 2000},
                        {"d", "D", at(7000), at(8500), 1500}};
    report.switches = 3;
    report.activeSeconds = 1800;
    EXPECT_EQ(report.deepSeconds(), 5000);
    const QList<FocusReport::Stretch> deep = report.deepStretches();
    ASSERT_EQ(deep.size(), 3);
    EXPECT_EQ(deep[0].bundleID, u"c");
    EXPECT_EQ(deep[1].bundleID, u"b"); // equal ones keep their time order
    EXPECT_EQ(deep[2].bundleID, u"d");
    EXPECT_EQ(report.longest()->bundleID, u"c");
    EXPECT_EQ(report.switchRate(), 6);
    EXPECT_FALSE(FocusReport{}.longest());
    EXPECT_EQ(FocusReport{}.switchRate(), 0);
}

TEST(FocusReportTest, OnlyTheMainDisplaysScreenCapturesCount)
{
    QTemporaryDir dir;
    Database db(dir.filePath(QStringLiteral("tavrik.sqlite")), testing::randomKey());
    const auto store = [&](double seconds, const char* app, int display, TextSource source) {
        CaptureRecord record;
        record.capturedAt = at(seconds);
        record.bundleID = QString::fromUtf8(app);
        record.appName = QString::fromUtf8(app);
        record.displayID = display;
        record.source = source;
        record.text = QStringLiteral("text");
        db.captures().insertCapture({record});
    };
    store(0, "a", 0, TextSource::ocr);
    store(20, "b", 1, TextSource::ocr);
    store(30, "c", 0, TextSource::clipboard);
    store(60, "a", 0, TextSource::accessibility);
    store(4000, "a", 0, TextSource::ocr); // after the period

    const FocusReport report = db.read([](Connection& reader) { return FocusReport::build(reader, at(0), at(3600)); });
    EXPECT_EQ(report.stretches, (QList<FocusReport::Stretch>{{"a", "a", at(0), at(150), 150}}));
    EXPECT_EQ(report.switches, 0);
}

} // namespace
} // namespace tavrik
