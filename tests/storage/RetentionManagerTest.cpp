#include "database/CaptureStore.h"
#include "database/HistoryStore.h"
#include "database/MeetingStore.h"
#include "database/RetentionStore.h"
#include "database/SegmentStore.h"
#include "storage/RetentionManager.h"

#include "storage/StoragePaths.h"
#include "storage/StorageTestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

using namespace tavrik;
using namespace tavrik::test;
using namespace std::chrono_literals;

namespace {

constexpr qint64 kDay = 86'400;

// A real store in a real data folder, with real segment and audio files.
class RetentionManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        StoragePaths::createDirectories(m_paths.root());
        m_database = std::make_unique<Database>(m_paths.database(), keyOf(3));
    }

    Database& db() { return *m_database; }

    std::int64_t insertCapture(const QDateTime& at, const QString& bundleID = QStringLiteral("org.mozilla.firefox"),
                               std::optional<std::int64_t> segmentID = std::nullopt, bool pinned = false)
    {
        CaptureRecord record;
        record.capturedAt = at;
        record.bundleID = bundleID;
        record.appName = bundleID.section(u'.', -1);
        record.windowTitle = QStringLiteral("Window");
        record.source = TextSource::ocr;
        record.text = QStringLiteral("text at ") + at.toString(Qt::ISODate);
        record.segmentID = segmentID;
        if (segmentID)
            record.frameTime = 1.0;
        const std::int64_t id = db().captures().insertCapture({record}).front();
        if (pinned)
            db().captures().setPinned(id, true);
        return id;
    }

    // A finished, sealed segment with its file on disk.
    std::pair<std::int64_t, QString> insertSegment(const QDateTime& start, const QDateTime& end, std::int64_t bytes)
    {
        const std::int64_t id = db().segments().insertSegment(start, 1920, 1080, 0);
        db().segments().finishSegment(id, end, 10, bytes);
        const QString sealed = m_paths.segmentFile(id) + QStringLiteral(".enc");
        db().segments().markSegmentEncrypted(id, sealed, bytes);
        writeFile(sealed, QByteArray(int(bytes), 's'));
        return {id, sealed};
    }

    QString insertMeetingWithAudio(const QDateTime& start, const QDateTime& end)
    {
        const std::int64_t id = db().meetings().insertMeeting(start, QStringLiteral("en-US"));
        db().meetings().endMeeting(id, end);
        const QString audio = m_paths.meetingAudioFile(id) + QStringLiteral(".enc");
        writeFile(audio, "audio");
        db().meetings().setMeetingAudio(id, audio, 5);
        return audio;
    }

    bool hasCapture(std::int64_t id) { return db().captures().capture(id).has_value(); }

    QTemporaryDir m_dir;
    StoragePaths m_paths{m_dir.filePath(QStringLiteral("data"))};
    std::unique_ptr<Database> m_database;
    int m_deleted = 0;
    RetentionManager::Callback m_onDeleted = [this] { ++m_deleted; };
};

const QDateTime kNow(QDate(2025, 3, 10), QTime(12, 0), Qt::UTC);

} // namespace

TEST_F(RetentionManagerTest, AgeRetentionRemovesRowsAndFilesButKeepsPinnedCaptures)
{
    RetentionManager manager(db(), 30, m_onDeleted);
    const auto justTooOld = insertCapture(kNow.addSecs(-30 * kDay - 1));
    const auto young = insertCapture(kNow.addSecs(-29 * kDay));
    const auto [oldSegment, oldSegmentFile] = insertSegment(kNow.addSecs(-40 * kDay), kNow.addSecs(-40 * kDay + 600), 1000);
    const auto [newSegment, newSegmentFile] = insertSegment(kNow.addSecs(-kDay), kNow.addSecs(-kDay + 600), 700);
    const auto pinned = insertCapture(kNow.addSecs(-40 * kDay + 60), QStringLiteral("org.mozilla.firefox"), oldSegment, true);
    const QString oldAudio = insertMeetingWithAudio(kNow.addSecs(-41 * kDay), kNow.addSecs(-40 * kDay));
    const QString newAudio = insertMeetingWithAudio(kNow.addSecs(-2 * kDay), kNow.addSecs(-2 * kDay + 60));

    const RetentionStore::DeletionResult result = manager.purge(kNow);

    EXPECT_EQ(result, (RetentionStore::DeletionResult{1, 1, 1000}));
    EXPECT_FALSE(hasCapture(justTooOld));
    EXPECT_TRUE(hasCapture(young));
    ASSERT_TRUE(hasCapture(pinned));
    EXPECT_FALSE(db().captures().capture(pinned)->segmentID) << "a pinned capture keeps its row but loses its frame";
    EXPECT_FALSE(QFileInfo::exists(oldSegmentFile));
    EXPECT_FALSE(QFileInfo::exists(oldAudio));
    EXPECT_TRUE(QFileInfo::exists(newSegmentFile));
    EXPECT_TRUE(QFileInfo::exists(newAudio));
    EXPECT_EQ(m_deleted, 1);

    // A pass that removes nothing neither compacts nor calls back.
    EXPECT_EQ(manager.purge(kNow), RetentionStore::DeletionResult{});
    EXPECT_EQ(m_deleted, 1);
}

TEST_F(RetentionManagerTest, PerAppRetentionRemovesOnlyThatAppsUnpinnedRows)
{
    RetentionManager manager(db(), 30, m_onDeleted);
    manager.setPerAppDays(
        {{QStringLiteral("com.slack.Slack"), 7}, {QStringLiteral("org.gnome.Terminal"), 30}, {QStringLiteral("org.gnome.Nautilus"), 90}});
    const auto [segment, segmentFile] = insertSegment(kNow.addSecs(-9 * kDay), kNow.addSecs(-8 * kDay), 500);
    const auto slackOld = insertCapture(kNow.addSecs(-8 * kDay), QStringLiteral("com.slack.Slack"), segment);
    const auto slackYoung = insertCapture(kNow.addSecs(-6 * kDay), QStringLiteral("com.slack.Slack"));
    const auto slackPinned = insertCapture(kNow.addSecs(-8 * kDay), QStringLiteral("com.slack.Slack"), std::nullopt, true);
    const auto terminal = insertCapture(kNow.addSecs(-8 * kDay), QStringLiteral("org.gnome.Terminal"));
    const auto nautilus = insertCapture(kNow.addSecs(-8 * kDay), QStringLiteral("org.gnome.Nautilus"));

    EXPECT_EQ(manager.purge(kNow), (RetentionStore::DeletionResult{1, 0, 0}));
    EXPECT_FALSE(hasCapture(slackOld));
    for (const auto kept : {slackYoung, slackPinned, terminal, nautilus})
        EXPECT_TRUE(hasCapture(kept)) << kept;
    EXPECT_TRUE(db().segments().segment(segment).has_value()) << "per-app retention removes rows only";
    EXPECT_TRUE(QFileInfo::exists(segmentFile));
    EXPECT_EQ(m_deleted, 1);
}

TEST_F(RetentionManagerTest, AFailingPerAppStepStillRemovesTheFilesOfTheCommittedAgeStep)
{
    db().writeOutsideTransaction([](Connection& writer) {
        writer.executeScript("CREATE TRIGGER boom BEFORE DELETE ON capture WHEN old.bundleID = 'boom' "
                             "BEGIN SELECT RAISE(ABORT, 'boom'); END;");
    });
    RetentionManager manager(db(), 30, m_onDeleted);
    manager.setPerAppDays({{QStringLiteral("boom"), 7}});
    const auto [segment, segmentFile] = insertSegment(kNow.addSecs(-40 * kDay), kNow.addSecs(-40 * kDay + 600), 1000);
    const auto old = insertCapture(kNow.addSecs(-35 * kDay));
    const auto blocked = insertCapture(kNow.addSecs(-10 * kDay), QStringLiteral("boom"));

    EXPECT_EQ(manager.purge(kNow), RetentionStore::DeletionResult{});
    EXPECT_FALSE(hasCapture(old)) << "the age step committed";
    EXPECT_FALSE(db().segments().segment(segment).has_value());
    EXPECT_FALSE(QFileInfo::exists(segmentFile)) << "no later pass would list this file again";
    EXPECT_TRUE(hasCapture(blocked));
}

TEST_F(RetentionManagerTest, UserDeletionsRemoveTheirFilesAndAlwaysCallBack)
{
    RetentionManager manager(db(), 30, m_onDeleted);
    Database* reloadedWith = nullptr;
    manager.setRulesReloader([&](Database& database) {
        reloadedWith = &database;
        EXPECT_EQ(database.history().userRules(), QString()) << "the rules are reloaded after the rows are gone";
    });
    db().history().saveUserRules(QStringLiteral("Call me Ada."));

    const QDateTime noon = kNow;
    const auto before = insertCapture(noon.addSecs(-3601));
    const auto [segment, segmentFile] = insertSegment(noon.addSecs(-50 * 60), noon.addSecs(-40 * 60), 300);
    insertCapture(noon.addSecs(-3600));
    insertCapture(noon.addSecs(-45 * 60), QStringLiteral("org.mozilla.firefox"), segment);
    insertCapture(noon.addSecs(-30 * 60));
    insertCapture(noon.addSecs(30), QStringLiteral("org.mozilla.firefox"), std::nullopt, true);
    const auto after = insertCapture(noon.addSecs(61));

    EXPECT_EQ(manager.deleteLast(1.0, noon), (RetentionStore::DeletionResult{4, 1, 300}));
    EXPECT_TRUE(hasCapture(before));
    EXPECT_TRUE(hasCapture(after));
    EXPECT_FALSE(QFileInfo::exists(segmentFile));
    EXPECT_EQ(m_deleted, 1);

    EXPECT_EQ(manager.deleteRange(noon.addSecs(-10 * kDay), noon.addSecs(-9 * kDay)), RetentionStore::DeletionResult{});
    EXPECT_EQ(m_deleted, 2) << "a user's deletion calls back even when nothing went";

    const auto [lastSegment, lastSegmentFile] = insertSegment(noon.addSecs(-kDay), noon.addSecs(-kDay + 60), 50);
    const QString audio = insertMeetingWithAudio(noon.addSecs(-kDay), noon.addSecs(-kDay + 60));
    const RetentionStore::DeletionResult everything = manager.deleteEverything();
    EXPECT_EQ(everything.rows, 2);
    EXPECT_EQ(everything.segments, 1);
    EXPECT_EQ(reloadedWith, &db());
    EXPECT_FALSE(QFileInfo::exists(lastSegmentFile));
    EXPECT_FALSE(QFileInfo::exists(audio));
    EXPECT_EQ(m_deleted, 3);
}

TEST_F(RetentionManagerTest, RemovesListedFilesOnlyInsideItsOwnDataFolder)
{
    RetentionManager manager(db(), 30);
    const QString outside = m_dir.filePath(QStringLiteral("outside.txt"));
    writeFile(outside, "keep me");
    writeFile(m_paths.segments() + QStringLiteral("/7.mov.enc"), "segment");
    writeFile(m_paths.models() + QStringLiteral("/model.bin"), "model");
    writeFile(m_paths.apiConfig(), "{}");
    QFile::link(outside, m_paths.meetings() + QStringLiteral("/link.m4a.enc"));

    manager.removeFiles({
        QStringLiteral("/home/someone-else/.local/share/Tavrik/segments/7.mov.enc"), // a restored store's path
        outside,
        m_paths.meetings() + QStringLiteral("/link.m4a.enc"),
        m_paths.models() + QStringLiteral("/model.bin"),
        m_paths.segments() + QStringLiteral("/../api.json"),
        m_paths.segments() + QStringLiteral("/missing.mov.enc"),
    });

    EXPECT_FALSE(QFileInfo::exists(m_paths.segments() + QStringLiteral("/7.mov.enc")));
    EXPECT_FALSE(QFileInfo(m_paths.meetings() + QStringLiteral("/link.m4a.enc")).isSymLink());
    EXPECT_EQ(readFile(outside), "keep me");
    EXPECT_TRUE(QFileInfo::exists(m_paths.models() + QStringLiteral("/model.bin")));
    EXPECT_TRUE(QFileInfo::exists(m_paths.apiConfig()));
}

TEST_F(RetentionManagerTest, RunsThirtySecondsAfterStartThenHourlyOnTheInjectedClock)
{
    ManualClock clock(kNow);
    std::atomic<int> deleted = 0;
    RetentionManager manager(
        db(), 30, [&] { ++deleted; }, clock);
    manager.start();
    const auto first = insertCapture(kNow.addSecs(-31 * kDay));

    clock.advance(29s);
    manager.waitUntilIdle();
    EXPECT_TRUE(hasCapture(first));
    clock.advance(1s);
    manager.waitUntilIdle();
    EXPECT_FALSE(hasCapture(first));
    EXPECT_EQ(deleted, 1);

    const auto second = insertCapture(kNow.addSecs(-31 * kDay));
    clock.advance(3600s - 31s);
    manager.waitUntilIdle();
    EXPECT_TRUE(hasCapture(second));
    clock.advance(1s);
    manager.waitUntilIdle();
    EXPECT_FALSE(hasCapture(second));
    EXPECT_EQ(deleted, 2);

    // Settings changed from elsewhere apply to the next pass.
    manager.setRetentionDays(7);
    const auto third = insertCapture(clock.now().addSecs(-8 * kDay));
    clock.advance(3600s);
    manager.waitUntilIdle();
    EXPECT_FALSE(hasCapture(third));
}

TEST_F(RetentionManagerTest, AManagerReleasedBeforeItsFirstRunDoesNothing)
{
    ManualClock clock(kNow);
    const auto old = insertCapture(kNow.addSecs(-31 * kDay));
    {
        RetentionManager manager(db(), 30, m_onDeleted, clock);
        manager.start();
        EXPECT_EQ(clock.pendingTimerCount(), 2u);
    }
    EXPECT_EQ(clock.pendingTimerCount(), 0u);
    clock.advance(2h);
    EXPECT_TRUE(hasCapture(old));
    EXPECT_EQ(m_deleted, 0);
}
