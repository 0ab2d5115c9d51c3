#include "storage/Exporter.h"

#include "database/CaptureStore.h"
#include "database/DatabaseError.h"
#include "database/HistoryStore.h"
#include "database/MeetingStore.h"
#include "storage/StorageTestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace tavrik;
using namespace tavrik::test;

namespace {

// Two hours east of UTC, fixed, so the folder name does not depend on the machine.
const QTimeZone kZone(2 * 3600);
const QDateTime kMoment(QDate(2025, 3, 14), QTime(7, 26, 53), Qt::UTC);
const QString kFolderName = QStringLiteral("tavrik-export-2025-03-14 09.26.53");

QDateTime utc(int day, int hour, int minute, int second = 0, int ms = 0)
{
    return QDateTime(QDate(2025, 3, day), QTime(hour, minute, second, ms), Qt::UTC);
}

QString goldenPath(const QString& file)
{
    return QStringLiteral(TAVRIK_STORAGE_GOLDEN_DIR "/export/") + file;
}

class ExporterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_database = std::make_unique<Database>(m_dir.filePath(QStringLiteral("tavrik.sqlite")), keyOf(7));
    }

    void populate()
    {
        CaptureRecord web;
        web.capturedAt = utc(14, 8, 26, 53, 456);
        web.bundleID = QStringLiteral("org.mozilla.firefox");
        web.appName = QStringLiteral("Firefox");
        web.windowTitle = QStringLiteral("Docs \u2014 Tavrik");
        web.url = QStringLiteral("https://example.com/a/b?c=d");
        web.source = TextSource::accessibility;
        web.text = QStringLiteral("line one\nline \"two\"\ttab\\");
        CaptureRecord terminal = web;
        terminal.capturedAt = utc(14, 8, 27);
        terminal.bundleID = QStringLiteral("org.gnome.Terminal");
        terminal.appName = QStringLiteral("Terminal");
        terminal.windowTitle = QStringLiteral("shell");
        terminal.url.reset();
        terminal.source = TextSource::ocr;
        terminal.text = QStringLiteral("\u00fcn\u00efc\u00f6d\u00e9 \u2713 /usr/bin");
        CaptureRecord clipboard = terminal;
        clipboard.capturedAt = utc(14, 8, 28);
        clipboard.source = TextSource::clipboard;
        clipboard.text = QStringLiteral("copied");
        m_database->captures().insertCapture({web, terminal, clipboard});

        MeetingRecord planning;
        planning.startedAt = utc(13, 10, 0);
        planning.endedAt = utc(13, 10, 30);
        planning.title = QStringLiteral("Planning");
        planning.summary = QStringLiteral("We planned.");
        planning.decisions = QStringLiteral("Ship it\nTest it");
        planning.actionItems = QStringLiteral("Ada: write the notes");
        planning.audioPath = QStringLiteral("/data/meetings/1.m4a.enc");
        planning.audioBytes = 1234;
        planning.speakerNames = QStringLiteral("{\"S1\":\"Ada\"}");
        planning.userNotes = QStringLiteral("notes");
        planning.template_ = QStringLiteral("standup");
        MeetingRecord call;
        call.startedAt = utc(14, 9, 0);
        call.title = QStringLiteral("Call");
        call.language = QStringLiteral("tr-TR");
        m_database->write([&](Connection& writer) {
            insertRecord(writer, planning);
            insertRecord(writer, call);
        });
        for (int i = 0; i < 2; ++i) {
            TranscriptSegment line;
            line.meetingID = *planning.id;
            line.at = utc(13, 10, 1 + i);
            line.endAt = line.at.addSecs(5);
            line.speaker = i == 0 ? QStringLiteral("S1") : QStringLiteral("me");
            line.text = i == 0 ? QStringLiteral("Hello") : QStringLiteral("Hi / bye");
            m_database->meetings().insertTranscriptSegment(line);
        }

        for (int day : {12, 13}) {
            DigestRecord digest;
            digest.day = QDateTime(QDate(2025, 3, day), QTime(0, 0), kZone).toUTC();
            digest.headline = QStringLiteral("Day %1").arg(day);
            digest.summary = QStringLiteral("Summary of day %1").arg(day);
            digest.highlights = QStringLiteral("[\"a\"]");
            digest.generatedAt = utc(day, 22, 0, 0, 999);
            m_database->history().saveDigest(digest);
        }

        ManualClock clock(utc(10, 9, 0));
        m_database->history().addProfileNote({QStringLiteral("Prefers dark mode")}, QStringLiteral("digest"), clock);
        clock.setNow(utc(11, 9, 0));
        m_database->history().addProfileNote({QStringLiteral("Works on the storage layer")}, QStringLiteral("chat"), clock);
    }

    QString destination() const { return m_dir.filePath(QStringLiteral("exports")); }

    QTemporaryDir m_dir;
    std::unique_ptr<Database> m_database;
};

} // namespace

TEST_F(ExporterTest, WritesTheGoldenFilesIntoAPrivateFolder)
{
    populate();
    const Exporter::Result result = Exporter::exportTo(*m_database, destination(), kMoment, kZone);

    EXPECT_EQ(result, (Exporter::Result{destination() + QLatin1Char('/') + kFolderName, 3, 2}));
    EXPECT_EQ(modeOf(result.folder), 0700);
    EXPECT_EQ(treeOf(result.folder), (QStringList{"captures.jsonl", "digests.json", "meetings.json", "profile.json"}));
    for (const QString& file : treeOf(result.folder)) {
        SCOPED_TRACE(file.toStdString());
        EXPECT_EQ(modeOf(result.folder + QLatin1Char('/') + file), 0600);
        const QByteArray written = readFile(result.folder + QLatin1Char('/') + file);
        if (qEnvironmentVariableIsSet("TAVRIK_UPDATE_GOLDEN"))
            writeFile(goldenPath(file), written);
        EXPECT_EQ(written.toStdString(), readFile(goldenPath(file)).toStdString());
    }
}

TEST_F(ExporterTest, AnEmptyStoreGivesEmptyFilesAndASecondExportInTheSameSecondReusesTheFolder)
{
    const Exporter::Result first = Exporter::exportTo(*m_database, destination(), kMoment, kZone);
    EXPECT_EQ(first, (Exporter::Result{destination() + QLatin1Char('/') + kFolderName, 0, 0}));
    EXPECT_EQ(readFile(first.folder + QStringLiteral("/captures.jsonl")), QByteArray());
    for (const char* file : {"/meetings.json", "/digests.json", "/profile.json"})
        EXPECT_EQ(readFile(first.folder + QLatin1String(file)), "[]") << file;

    populate();
    const Exporter::Result second = Exporter::exportTo(*m_database, destination(), kMoment, kZone);
    EXPECT_EQ(second.folder, first.folder);
    EXPECT_EQ(second.captures, 3);
    EXPECT_EQ(readFile(second.folder + QStringLiteral("/captures.jsonl")).count('\n'), 3);
    EXPECT_EQ(treeOf(second.folder).size(), 4);
}

TEST_F(ExporterTest, AFailedExportRemovesTheFolderItMade)
{
    populate();
    m_database->writeOutsideTransaction([](Connection& writer) { writer.executeScript("DROP TABLE profileNote;"); });
    EXPECT_THROW(Exporter::exportTo(*m_database, destination(), kMoment, kZone), DatabaseError);
    EXPECT_EQ(treeOf(destination()), QStringList());
}
