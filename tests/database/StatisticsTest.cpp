#include "DatabaseFixture.h"
#include "ScopedTimeZone.h"
#include "database/StatisticsStore.h"
#include "database/TimelineStore.h"

#include <QFile>
#include <QFileInfo>

using namespace tavrik;
using namespace Qt::Literals::StringLiterals;

namespace {

class StatisticsTest : public test::DatabaseFixture {
protected:
    void segment(const QDateTime& startedAt, const std::optional<QDateTime>& endedAt, std::int64_t bytes, int display = 0)
    {
        db().write([&](Connection& writer) {
            writer.execute("INSERT INTO segment (startedAt, endedAt, path, width, height, bytes, displayID) "
                           "VALUES (?, ?, 'x.mov', 10, 10, ?, ?)",
                           startedAt, endedAt, bytes, display);
        });
    }
    std::int64_t filesOnDisk() const
    {
        std::int64_t total = 0;
        for (const char* suffix : {"", "-wal", "-shm"}) {
            const QFileInfo info(db_path() + QLatin1String(suffix));
            total += info.exists() ? info.size() : 0;
        }
        return total;
    }
    QString db_path() const { return folder() + u"/tavrik.sqlite"_s; }
};

TEST_F(StatisticsTest, EmptyStore)
{
    const DatabaseStats stats = db().statistics().stats();
    EXPECT_EQ(stats.rowCount, 0);
    EXPECT_EQ(stats.segmentCount, 0);
    EXPECT_EQ(stats.segmentBytes, 0);
    EXPECT_FALSE(stats.firstSegmentAt);
    EXPECT_EQ(stats.fileBytes, filesOnDisk());
    EXPECT_GT(stats.fileBytes, 0);

    const StorageUsage usage = db().statistics().storageUsage();
    EXPECT_EQ(usage.rowCount, 0);
    EXPECT_EQ(usage.meetingAudioBytes, 0);
    EXPECT_FALSE(usage.oldest);
}

TEST_F(StatisticsTest, CountsAndSizes)
{
    insert(captureAt(at(5), u"a"_s));
    insert(captureAt(at(1), u"b"_s));
    segment(at(0), at(10), 1000);
    segment(at(20), std::nullopt, 500);
    insertMeeting(u"m"_s, at(0), at(5), u"meetings/1.m4a"_s); // 1000 bytes of audio

    const StorageUsage usage = db().statistics().storageUsage();
    EXPECT_EQ(usage.rowCount, 2);
    EXPECT_EQ(usage.segmentCount, 2);
    EXPECT_EQ(usage.segmentBytes, 1500);
    EXPECT_EQ(usage.oldest, at(1));
    EXPECT_EQ(usage.meetingAudioBytes, 1000);
    EXPECT_EQ(db().statistics().stats().firstSegmentAt, at(0));
    EXPECT_EQ(usage.databaseBytes, filesOnDisk());
}

// The segment being written has no size in its row until it is finished; the
// card must not read "0 bytes" while its file fills the disk.
TEST_F(StatisticsTest, SegmentBeingWrittenCountsItsFileOnDisk)
{
    const QString path = folder() + u"/open.mov"_s;
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(1234, 'x'));
    file.close();
    segment(at(0), at(10), 1000);
    db().write([&](Connection& writer) {
        writer.execute("INSERT INTO segment (startedAt, path, width, height, displayID) VALUES (?, ?, 10, 10, 0)", at(20), path);
    });
    EXPECT_EQ(db().statistics().storageUsage().segmentBytes, 1000 + 1234);
}

TEST_F(StatisticsTest, FileBytesCountsOnlyTheFilesThatExist)
{
    insert(captureAt(at(0), u"something for the log"_s));
    db().statistics().stats(); // opens the reader the sums below reuse, while the names are in place
    const QString path = db_path();
    ASSERT_TRUE(QFile::exists(path + u"-wal"_s));
    ASSERT_TRUE(QFile::exists(path + u"-shm"_s));
    const std::int64_t main = QFileInfo(path).size();
    const std::int64_t wal = QFileInfo(path + u"-wal"_s).size();

    // The open connections keep their descriptors; only the names move.
    ASSERT_TRUE(QFile::rename(path + u"-shm"_s, path + u"-shm.aside"_s));
    EXPECT_EQ(db().statistics().stats().fileBytes, main + wal);
    ASSERT_TRUE(QFile::rename(path + u"-wal"_s, path + u"-wal.aside"_s));
    EXPECT_EQ(db().statistics().stats().fileBytes, main);
    ASSERT_TRUE(QFile::rename(path + u"-wal.aside"_s, path + u"-wal"_s));
    ASSERT_TRUE(QFile::rename(path + u"-shm.aside"_s, path + u"-shm"_s));
}

TEST_F(StatisticsTest, StorageRate)
{
    const QDateTime now = at(0);
    const QTimeZone utc = QTimeZone::utc();
    EXPECT_FALSE(db().statistics().storageRate(now, utc));

    segment(now.addSecs(-3600), std::nullopt, 999999); // unfinished: no size yet, so no rate from it
    segment(now.addDays(-8), now.addDays(-8).addSecs(3000), 999999); // started eight days ago
    segment(now.addSecs(-7200), now.addSecs(-7200 + 599), 100);
    EXPECT_FALSE(db().statistics().storageRate(now, utc)) << "599 seconds are not enough";

    segment(now.addSecs(-5000), now.addSecs(-5000 + 1), 0); // now 600 s
    const auto rate = db().statistics().storageRate(now, utc);
    ASSERT_TRUE(rate);
    EXPECT_DOUBLE_EQ(rate->bytesPerCaptureHour, 100.0 / (600.0 / 3600.0));
}

// Storage's hours per day and the Life page's average capture are one figure:
// the main display's recorded time (the open segment up to now) over the days
// with a capture; a second screen's segments do not count the hours twice.
TEST_F(StatisticsTest, HoursPerDayAgreeWithTheLifePage)
{
    const QDateTime now = at(0);
    const QTimeZone utc = QTimeZone::utc();
    test::ScopedTimeZone zone("UTC");
    insert(captureAt(now.addDays(-2), u"a"_s));
    insert(captureAt(now.addDays(-3), u"b"_s));
    insert(captureAt(now.addSecs(-60), u"c"_s));
    segment(now.addDays(-2), now.addDays(-2).addSecs(3000), 3000);
    segment(now.addDays(-2), now.addDays(-2).addSecs(3000), 3000, 1); // the second screen, same time
    segment(now.addSecs(-600), std::nullopt, 0); // being written

    const auto rate = db().statistics().storageRate(now, utc);
    ASSERT_TRUE(rate);
    EXPECT_DOUBLE_EQ(rate->captureHoursPerDay, (3000.0 + 600.0) / 3600.0 / 3.0);
    EXPECT_DOUBLE_EQ(rate->bytesPerCaptureHour, 6000.0 / (3000.0 / 3600.0));
    const QDateTime since = now.addDays(-7);
    EXPECT_DOUBLE_EQ(rate->captureHoursPerDay * 3600.0,
                     db().timeline().recordedSpans(since, now, now) / db().timeline().lifeTotals(since).trackedDays);
}

} // namespace
