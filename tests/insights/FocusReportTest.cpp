// Stretches of one app from the main display's captures: glances absorbed,
// switches counted, deep work from 25 minutes on.
#include "insights/FocusReport.h"

#include "database/CaptureStore.h"
#include "database/Database.h"
#include "database/DatabaseTestSupport.h"
#include "database/Statement.h"
#include "insights/TimeReport.h"

#include "StoreGenerator.h"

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
    report.stretches = {{"a", "A", at(0), at(1499), 1499},
                        {"b", "B", at(2000), at(3500), 1500},
                        {"c", "C", at(4000), at(6000), 2000},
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

// The report as it was first written: every moment read into a list, then
// runs, glances and switches from the list of runs. The one built as the
// rows come must give the same report.
FocusReport referenceReport(Connection& reader, const QDateTime& from, const QDateTime& to)
{
    QList<FocusReport::Moment> moments;
    Statement statement = reader.prepare("SELECT capturedAt, bundleID, appName FROM capture NOT INDEXED "
                                         "WHERE capturedAt >= ? AND capturedAt <= ? AND source != 'clipboard' AND displayID = 0 "
                                         "ORDER BY capturedAt");
    statement.bindAll(from, to);
    while (statement.step()) {
        const QString bundleID = statement.get<QString>(1);
        if (!moments.isEmpty() && moments.last().bundleID == bundleID)
            moments.append({statement.get<QDateTime>(0), moments.last().bundleID, moments.last().appName});
        else
            moments.append({statement.get<QDateTime>(0), bundleID, statement.get<QString>(2)});
    }
    const auto between = [](const QDateTime& a, const QDateTime& b) { return double(a.msecsTo(b)) / 1000.0; };
    QList<FocusReport::Stretch> raw;
    for (qsizetype i = 0; i < moments.size(); ++i) {
        const FocusReport::Moment& moment = moments[i];
        const QDateTime next = i + 1 < moments.size() ? moments[i + 1].at : moment.at.addSecs(qint64(TimeReport::kMaxCredit));
        const double credit = TimeReport::credit(moment.at, next);
        const QDateTime end = moment.at.addMSecs(qint64(std::llround(credit * 1000)));
        if (!raw.isEmpty() && raw.last().bundleID == moment.bundleID && between(raw.last().end, moment.at) <= 300) {
            raw.last().seconds += credit;
            raw.last().end = end;
        } else {
            raw.append({moment.bundleID, moment.appName, moment.at, end, credit});
        }
    }
    FocusReport report;
    for (const FocusReport::Stretch& stretch : raw)
        report.activeSeconds += stretch.seconds;
    for (qsizetype i = 0; i < raw.size();) {
        FocusReport::Stretch open = raw[i];
        qsizetype at = i + 1;
        while (at + 1 < raw.size() && raw[at].seconds < 45 && raw[at + 1].bundleID == open.bundleID
               && between(open.end, raw[at + 1].start) <= 300) {
            auto entry = std::find_if(report.glances.begin(), report.glances.end(),
                                      [&](const FocusReport::Glances& g) { return g.bundleID == raw[at].bundleID; });
            if (entry == report.glances.end()) {
                report.glances.append({raw[at].bundleID, raw[at].appName, 0});
                entry = report.glances.end() - 1;
            }
            entry->count += 1;
            open.seconds += raw[at + 1].seconds;
            open.end = raw[at + 1].end;
            at += 2;
        }
        report.stretches.append(open);
        i = at;
    }
    for (qsizetype i = 1; i < raw.size(); ++i) {
        if (between(raw[i - 1].end, raw[i].start) <= 300)
            report.switches += 1;
    }
    std::sort(report.glances.begin(), report.glances.end(), [](const FocusReport::Glances& a, const FocusReport::Glances& b) {
        return a.count != b.count ? a.count > b.count : a.appName < b.appName;
    });
    return report;
}

TEST(FocusReportGeneratedStoreTest, TheReportBuiltAsRowsComeMatchesTheListBuiltOne)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Database db(dir.filePath(QStringLiteral("tavrik.sqlite")), testing::randomKey());
    bench::StoreGenerator generator(5);
    QList<CaptureRecord> records;
    // Captures two seconds apart: blocks of 1,000 alternate between an app
    // picked anew for each capture (the generator's worst case) and long
    // runs of one app with a glance elsewhere every 15th capture; each block
    // ends idle for 2, 8, 17 or 30 minutes.
    const std::int64_t idle[] = {60, 240, 500, 900};
    for (std::int64_t i = 0; i < 8000; ++i) {
        if (i % 1000 >= 1000 - idle[(i / 1000) % 4])
            continue;
        CaptureRecord record = generator.capture(i);
        if ((i / 1000) % 2 == 1 && i % 15 != 0) {
            const CaptureRecord focus = generator.capture(i - i % 1000);
            record.bundleID = focus.bundleID;
            record.appName = focus.appName;
        }
        record.displayID = i % 17 == 0 ? 1 : 0;
        records.append(record);
    }
    db.captures().insertCapture(records);
    const QDateTime first = records.first().capturedAt;
    const QDateTime last = records.last().capturedAt;

    const struct {
        const char* name;
        QDateTime from;
        QDateTime to;
    } cases[] = {
        {"everything", first, last},
        {"from within a run", first.addSecs(2 * 3600 + 7), last},
        {"up to within a run", first, first.addSecs(3 * 3600 + 13)},
        {"nothing", last.addSecs(60), last.addSecs(120)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FocusReport built = db.read([&](Connection& reader) { return FocusReport::build(reader, c.from, c.to); });
        const FocusReport reference = db.read([&](Connection& reader) { return referenceReport(reader, c.from, c.to); });
        EXPECT_EQ(built, reference);
    }
    const FocusReport all = db.read([&](Connection& reader) { return FocusReport::build(reader, first, last); });
    EXPECT_FALSE(all.glances.isEmpty());
    EXPECT_GT(all.switches, 1000);
    EXPECT_FALSE(all.deepStretches().isEmpty());
}

} // namespace
} // namespace tavrik
