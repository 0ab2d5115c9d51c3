// Screen time from stored captures: the moment credit, per app and per local
// day, the duration text and the export, over a real encrypted store.
#include "insights/TimeReport.h"

#include "database/DatabaseTestSupport.h"
#include "database/CaptureStore.h"
#include "database/Database.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace tavrik {
namespace {

const QTimeZone kIstanbul("Europe/Istanbul");

QDateTime at(int day, int hour, int minute, int second = 0)
{
    return QDateTime(QDate(2025, 3, day), QTime(hour, minute, second), kIstanbul);
}

class TimeReportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_db = std::make_unique<Database>(m_dir.filePath(QStringLiteral("tavrik.sqlite")), testing::randomKey());
    }

    void store(const QDateTime& capturedAt, const char* bundleID, const char* appName, TextSource source = TextSource::ocr)
    {
        CaptureRecord record;
        record.capturedAt = capturedAt;
        record.bundleID = QString::fromUtf8(bundleID);
        record.appName = QString::fromUtf8(appName);
        record.source = source;
        record.text = QStringLiteral("text");
        m_db->captures().insertCapture({record});
    }

    TimeReport build(const QDateTime& from, const QDateTime& to)
    {
        return m_db->read([&](Connection& reader) { return TimeReport::build(reader, from, to, kIstanbul); });
    }

    QTemporaryDir m_dir;
    std::unique_ptr<Database> m_db;
};

TEST_F(TimeReportTest, EveryCaptureEarnsTheTimeToTheNextAtMostNinetySeconds)
{
    store(at(10, 9, 0, 0), "org.gnome.Terminal", "Terminal");
    store(at(10, 9, 0, 30), "firefox", "Firefox");
    store(at(10, 9, 0, 30), "firefox", "Firefox, renamed later"); // same time: earns 0 s, still a moment
    store(at(10, 9, 10, 30), "org.gnome.Terminal", "Terminal"); // ten minutes later
    store(at(10, 9, 10, 40), "clipboard.app", "Clipboard", TextSource::clipboard); // neither earns nor follows
    store(at(10, 23, 59, 30), "firefox", "Firefox");
    store(at(11, 0, 0, 20), "firefox", "Firefox"); // the last of the period earns 90 s

    const TimeReport report = build(at(10, 0, 0), at(11, 23, 0));
    ASSERT_EQ(report.apps.size(), 2);
    EXPECT_EQ(report.apps[0], (TimeReport::AppTotal{"firefox", "Firefox", 0 + 90 + 50 + 90, 4}));
    EXPECT_EQ(report.apps[1], (TimeReport::AppTotal{"org.gnome.Terminal", "Terminal", 30 + 90, 2}));

    // 23:59:30 to 00:00:20 credits its 50 s to the earlier day.
    double firefoxOnTenth = 0;
    double firefoxOnEleventh = 0;
    for (const TimeReport::DayTotal& day : report.days) {
        if (day.bundleID == u"firefox")
            (day.day == at(10, 0, 0) ? firefoxOnTenth : firefoxOnEleventh) += day.seconds;
    }
    EXPECT_EQ(firefoxOnTenth, 140);
    EXPECT_EQ(firefoxOnEleventh, 90);

    EXPECT_EQ(TimeReport::csv(report),
              QStringLiteral("day,app,bundleID,seconds\n"
                             "2025-03-10,Firefox,firefox,140\n"
                             "2025-03-10,Terminal,org.gnome.Terminal,120\n"
                             "2025-03-11,Firefox,firefox,90\n"));
    EXPECT_EQ(build(at(12, 0, 0), at(12, 23, 0)), (TimeReport{at(12, 0, 0), at(12, 23, 0), {}, {}}));
}

TEST_F(TimeReportTest, DurationTextAndExportForms)
{
    const struct {
        double seconds;
        const char* text;
    } table[] = {
        {0, "0 min"},         {59.9, "0 min"},      {600, "10 min"},          {3599, "59 min"},
        {3600, "1 h 00 min"}, {3725, "1 h 02 min"}, {360000, "100 h 00 min"},
    };
    for (const auto& row : table)
        EXPECT_EQ(TimeReport::formatDuration(row.seconds), QString::fromUtf8(row.text)) << row.seconds;

    TimeReport report;
    report.apps = {{"org.example.a", "Mail, Calendar", 61.9, 1}, {"org.example.c", "Two\nLines\r\tTab", 3, 1}};
    report.days = {{at(10, 0, 0), "org.example.c", 3}, {at(10, 0, 0), "org.example.a", 61.9}, {at(9, 0, 0), "org.example.b", 5}};
    // Byte for byte: a comma or a line break in a name never shifts or splits a row.
    EXPECT_EQ(TimeReport::csv(report).toUtf8(),
              QByteArray("day,app,bundleID,seconds\n"
                         "2025-03-09,org.example.b,org.example.b,5\n"
                         "2025-03-10,Mail  Calendar,org.example.a,61\n"
                         "2025-03-10,Two Lines  Tab,org.example.c,3\n"));
    EXPECT_EQ(TimeReport::csv(TimeReport{}), QStringLiteral("day,app,bundleID,seconds\n"));
}

} // namespace
} // namespace tavrik
