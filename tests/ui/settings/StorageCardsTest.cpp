// The storage, backup and file index cards offscreen over a real store on a
// manual clock: the figures and both deletions with their files, the
// passphrase rules and the run's sheet, the folder list and the counts. With
// TAVRIK_WRITE_REFERENCE=1 it also writes their pictures, light and dark,
// to tests/ui/reference/settings/<card>/ for review.
#include "common/ByteCountText.h"
#include "ui/settings/BackupCardModel.h"
#include "ui/settings/FileIndexCardModel.h"
#include "ui/settings/StorageUsageCardModel.h"
#include "ui/settings/CardTestSupport.h"
#include "ui/settings/FileDialogProbe.h"
#include "ui/settings/TimeReportCardModel.h"

#include "database/CaptureStore.h"
#include "database/Database.h"
#include "database/DatabaseTestSupport.h"
#include "database/DocumentStore.h"
#include "database/HistoryStore.h"
#include "database/MeetingStore.h"
#include "database/SegmentStore.h"
#include "storage/RetentionManager.h"
#include "storage/StoragePaths.h"
#include "ui/meetings/MeetingsUiSupport.h"
#include "support/HeldWork.h"

#include <QFile>
#include <QMouseEvent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(Tavrik_SettingsPlugin)

namespace tavrik {
namespace {

using namespace Qt::Literals::StringLiterals;

const QTimeZone kZone("Europe/Istanbul");
const Calendar kCalendar{kZone, Qt::Monday};
const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);
const QDateTime kNow(QDate(2025, 3, 12), QTime(15, 0), kZone);

// The locale's short time (its space before AM/PM varies by version).
QString shortTime(QTime time)
{
    return kEnglish.toString(time, QLocale::ShortFormat);
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

class StorageCardsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        StoragePaths::createDirectories(m_paths.root());
        m_db = std::make_shared<Database>(m_paths.database(), testing::randomKey());
        m_retention = std::make_unique<RetentionManager>(*m_db, 30, RetentionManager::Callback{}, m_clock);
    }

    void TearDown() override
    {
        if (m_view)
            m_view->setParentItem(nullptr);
    }

    template <class Services>
    Services services()
    {
        Services s;
        s.database = [this] { return m_open ? m_db : nullptr; };
        s.clock = &m_clock;
        s.calendar = [] { return kCalendar; };
        s.background = m_pending.runner();
        s.locale = [] { return kEnglish; };
        return s;
    }

    StorageUsageCardModel::Services storageServices()
    {
        auto s = services<StorageUsageCardModel::Services>();
        s.retention = [this]() -> std::optional<StorageUsageCardModel::Deletions> {
            if (!m_open)
                return std::nullopt;
            RetentionManager* retention = m_retention.get();
            return StorageUsageCardModel::Deletions{
                [retention](double hours, const QDateTime& now) { return retention->deleteLast(hours, now); },
                [retention] { return retention->deleteEverything(); }};
        };
        return s;
    }

    void runLoads()
    {
        m_pending.run();
        if (m_window.isVisible())
            m_window.grabWindow();
    }

    std::int64_t capture(const QDateTime& at, std::optional<std::int64_t> segment = {})
    {
        CaptureRecord record;
        record.capturedAt = at;
        record.bundleID = u"org.example.mail"_s;
        record.appName = u"Mail"_s;
        record.text = u"text at "_s + at.toString(Qt::ISODate);
        record.segmentID = segment;
        if (segment)
            record.frameTime = 1.0;
        return m_db->captures().insertCapture({record}).front();
    }

    // A finished, sealed five-minute segment with its file on disk.
    QString segment(const QDateTime& start, std::int64_t bytes, std::int64_t* id = nullptr)
    {
        const std::int64_t made = m_db->segments().insertSegment(start, 1920, 1080, 0);
        m_db->segments().finishSegment(made, start.addSecs(300), 10, bytes);
        const QString sealed = m_paths.segmentFile(made) + u".enc"_s;
        m_db->segments().markSegmentEncrypted(made, sealed, bytes);
        writeFile(sealed, QByteArray(int(bytes), 's'));
        if (id)
            *id = made;
        return sealed;
    }

    QString meetingAudio(const QDateTime& start, std::int64_t bytes)
    {
        const std::int64_t id = m_db->meetings().insertMeeting(start, u"en-US"_s);
        m_db->meetings().endMeeting(id, start.addSecs(1800));
        const QString audio = m_paths.meetingAudioFile(id) + u".enc"_s;
        writeFile(audio, QByteArray(int(bytes), 'a'));
        m_db->meetings().setMeetingAudio(id, audio, bytes);
        return audio;
    }

    void show(const char* document, QObject* model, QSize size)
    {
        m_view = test::createView(m_engine, document, {{u"model"_s, QVariant::fromValue(model)}});
        ASSERT_TRUE(m_view);
        test::placeCard(m_window, *m_view, size);
    }

    // Popups hang in the window's overlay, outside the view.
    QQuickItem* find(const char* name) { return test::findVisible(m_window.contentItem(), name); }

    QStringList texts(const char* name)
    {
        QStringList found;
        for (QQuickItem* item : test::findAllVisible(m_window.contentItem(), name))
            found << item->property("text").toString();
        return found;
    }

    void click(QQuickItem* item)
    {
        ASSERT_TRUE(item);
        test::clickCentre(m_window, *item);
    }

    // The "label: value" lines of the storage card.
    QStringList usageLines(const StorageUsageCardModel& model)
    {
        QStringList lines;
        for (const QVariant& row : model.rows())
            lines << row.toMap().value(u"label"_s).toString() + u": "_s + row.toMap().value(u"value"_s).toString();
        return lines;
    }

    QTemporaryDir m_dir;
    StoragePaths m_paths{m_dir.filePath(u"data"_s)};
    std::shared_ptr<Database> m_db;
    std::unique_ptr<RetentionManager> m_retention;
    bool m_open = true;
    ManualClock m_clock{kNow};
    test::HeldWork m_pending;
    QQmlEngine m_engine;
    QQuickWindow m_window;
    std::unique_ptr<QQuickItem> m_view;
};

const char* const kStorageCard = "import Tavrik.Settings\nStorageUsageCard {}";
const char* const kBackupCard = "import Tavrik.Settings\nBackupCard {}";
const char* const kFileIndexCard = "import Tavrik.Settings\nFileIndexCard {}";

// ---- Storage ------------------------------------------------------------------

TEST_F(StorageCardsTest, StorageCardMeasuresTheSeededStore)
{
    m_open = false;
    StorageUsageCardModel closed(storageServices());
    show(kStorageCard, &closed, {600, 260});
    EXPECT_TRUE(m_pending.empty()) << "no store, no measurement";
    EXPECT_EQ(texts("measuringText"), QStringList{u"Measuring…"_s});
    EXPECT_FALSE(find("totalRow"));
    test::writeReference(m_window, "settings/StorageUsageCard", "measuring");

    m_open = true;
    const QDateTime oldest(QDate(2025, 3, 1), QTime(9, 5), kZone);
    std::int64_t first = 0;
    segment(oldest, 1'500'000, &first);
    segment(oldest.addSecs(600), 2'000'000);
    capture(oldest, first);
    capture(oldest.addSecs(2), first);
    capture(kNow.addSecs(-60));
    meetingAudio(oldest.addSecs(3600), 250'000);

    StorageUsageCardModel model(storageServices());
    show(kStorageCard, &model, {600, 320});
    runLoads();
    ASSERT_TRUE(model.usage());
    const QString database = byteCountText(model.usage()->databaseBytes, kEnglish);
    EXPECT_EQ(usageLines(model),
              (QStringList{u"Text database: "_s + database, u"Pictures (2 segments): 3.5 MB"_s, u"Meeting audio: 250 KB"_s,
                           u"Memories: 3"_s, u"Oldest memory: Mar 1, 2025, "_s + shortTime(QTime(9, 5))}));
    EXPECT_EQ(model.totalText(), byteCountText(model.usage()->databaseBytes + 3'750'000, kEnglish));
    EXPECT_EQ(test::findAllVisible(m_view.get(), "usageRow").size(), 5);
    EXPECT_TRUE(texts("measuringText").isEmpty());
    test::writeReference(m_window, "settings/StorageUsageCard", "measured");

    // Without meeting audio the line goes and the total is the other two.
    m_db->write([](Connection& writer) { writer.execute("UPDATE meeting SET audioBytes = 0"); });
    model.refresh();
    runLoads();
    EXPECT_EQ(usageLines(model).size(), 4);
    EXPECT_FALSE(usageLines(model).join(u'|').contains(u"Meeting audio"));
    EXPECT_EQ(model.totalText(), byteCountText(model.usage()->databaseBytes + 3'500'000, kEnglish));
    m_view.reset();
}

TEST_F(StorageCardsTest, DeletingTheLastHourTakesTheSegmentThatOverlapsIt)
{
    // The segment began four minutes before the hour: it goes whole, with
    // the capture in it; the one before it stays.
    std::int64_t overlapping = 0;
    const QString kept = segment(kNow.addSecs(-3600 - 600), 1000);
    const QString gone = segment(kNow.addSecs(-3600 - 240), 1000, &overlapping);
    const std::int64_t early = capture(kNow.addSecs(-3600 - 200), overlapping);
    const std::int64_t older = capture(kNow.addSecs(-3600 - 500));
    capture(kNow.addSecs(-30));
    // The day's digest and a Library block written from that hour.
    DigestRecord digest;
    digest.day = kNow.toTimeZone(QTimeZone::systemTimeZone()).date().startOfDay(QTimeZone::systemTimeZone());
    digest.headline = u"Ticket ABC-1234 blocked on the kestrel migration"_s;
    digest.generatedAt = kNow.addSecs(-600);
    m_db->history().saveDigest(digest);
    m_db->write([](Connection& writer) {
        writer.execute("INSERT INTO activityBlock (start, \"end\", title, summary, moments, generatedAt) VALUES (?, ?, 'ABC-1234', 's', 2, ?)",
                       kNow.addSecs(-1800), kNow.addSecs(-600), kNow.addSecs(-600));
    });

    StorageUsageCardModel model(storageServices());
    show(kStorageCard, &model, {600, 360});
    runLoads();

    // Cancelling deletes nothing.
    click(find("deleteLastHourButton"));
    EXPECT_EQ(texts("confirmTitle"), QStringList{u"Delete the last hour?"_s});
    click(find("confirmCancel"));
    EXPECT_FALSE(find("confirmTitle")) << "the dialog closed";
    EXPECT_TRUE(m_pending.empty());

    click(find("deleteLastHourButton"));
    click(find("confirmAccept"));
    EXPECT_FALSE(find("confirmTitle")) << "the dialog closed";
    runLoads();
    ASSERT_TRUE(find("resultNotice"));
    EXPECT_EQ(find("resultNotice")->property("title").toString(),
              u"Removed 2 memories, 1 picture file, and what was written from them: 1 digest, 1 Library block."_s);
    EXPECT_TRUE(m_db->history().digests(14).isEmpty());
    EXPECT_FALSE(model.failed());
    EXPECT_FALSE(QFile::exists(gone));
    EXPECT_TRUE(QFile::exists(kept));
    EXPECT_FALSE(m_db->captures().capture(early));
    EXPECT_TRUE(m_db->captures().capture(older));
    EXPECT_EQ(model.usage()->rowCount, 1) << "measured again";
    test::writeReference(m_window, "settings/StorageUsageCard", "removed");
    m_view.reset();
}

TEST_F(StorageCardsTest, DeletingEverythingLeavesNoRowsOrFilesAndAFailureSaysSo)
{
    const QString picture = segment(kNow.addSecs(-86'400), 5000);
    const QString audio = meetingAudio(kNow.addSecs(-7200), 800);
    capture(kNow.addSecs(-86'400 + 10));
    capture(kNow.addSecs(-60));

    StorageUsageCardModel model(storageServices());
    show(kStorageCard, &model, {600, 360});
    runLoads();

    // The deletion fails on the writer connection: the earlier sentence goes,
    // a danger notice tells why, and the figures are measured again.
    model.deleteLastHour();
    runLoads();
    ASSERT_EQ(model.result(), u"Removed 1 memory, 0 picture files."_s);
    m_db->write([](Connection& writer) {
        writer.execute("CREATE TEMP TRIGGER refuse BEFORE DELETE ON capture BEGIN SELECT RAISE(ABORT, 'the disk refused'); END");
    });
    click(find("deleteEverythingButton"));
    EXPECT_EQ(texts("confirmTitle"), QStringList{u"Delete everything Tavrik remembers?"_s});
    click(find("confirmAccept"));
    EXPECT_EQ(m_pending.size(), 1u);
    runLoads();
    EXPECT_TRUE(model.failed());
    EXPECT_TRUE(model.result().startsWith(u"Nothing was deleted:"_s)) << model.result().toStdString();
    EXPECT_TRUE(model.result().contains(u"the disk refused"_s)) << model.result().toStdString();
    EXPECT_TRUE(QFile::exists(picture));
    EXPECT_EQ(model.usage()->rowCount, 1);
    test::writeReference(m_window, "settings/StorageUsageCard", "failed");

    m_db->write([](Connection& writer) { writer.execute("DROP TRIGGER temp.refuse"); });
    model.deleteEverything();
    runLoads();
    EXPECT_FALSE(model.failed());
    EXPECT_EQ(model.result(), u"Removed 1 memory, 1 picture file."_s);
    EXPECT_FALSE(QFile::exists(picture));
    EXPECT_FALSE(QFile::exists(audio));
    const QStringList lines = usageLines(model);
    EXPECT_TRUE(lines.contains(u"Memories: 0"_s));
    EXPECT_TRUE(lines.contains(u"Pictures (0 segments): Zero KB"_s)) << lines.join(u'|').toStdString();
    EXPECT_TRUE(lines.contains(u"Oldest memory: \u2013"_s));
    const auto rows = m_db->read([](Connection& reader) {
        return reader.queryValue<std::int64_t>(
            "SELECT (SELECT COUNT(*) FROM capture) + (SELECT COUNT(*) FROM segment) + (SELECT COUNT(*) FROM meeting)");
    });
    EXPECT_EQ(rows, std::optional<std::int64_t>(0));

    // Without a retention manager a confirmation does nothing.
    m_open = false;
    model.deleteEverything();
    EXPECT_TRUE(m_pending.empty());
    m_view.reset();
}

// ---- Backup -------------------------------------------------------------------

TEST_F(StorageCardsTest, PassphrasesCountWhatAPersonSeesAndCompareComposed)
{
    BackupCardModel::Services s;
    s.clock = &m_clock;
    s.chooseSaveFile = [](const QString&) { return std::optional(u"/nowhere/b.tavrikbackup"_s); };
    s.chooseOpenFile = [] { return std::optional(u"/nowhere/b.tavrikbackup"_s); };
    BackupCardModel model(s);
    using enum BackupCardModel::Mode;
    struct Case {
        BackupCardModel::Mode mode;
        QString passphrase;
        QString repeat;
        bool hint;
        bool enabled;
    };
    const QString e = u"e\u0301"_s; // a base letter and a combining accent: one character
    const QList<Case> cases{
        {Restore, u""_s, u""_s, false, false},
        {Restore, u"1234567"_s, u""_s, true, false},
        {Restore, u"12345678"_s, u""_s, false, true},
        {Restore, u"123456"_s + e, u""_s, true, false}, // eight code units, seven characters
        {Restore, u"1234567"_s + e, u""_s, false, true},
        {Backup, u"12345678"_s, u""_s, false, false},
        {Backup, u"12345678"_s, u"12345679"_s, false, false},
        {Backup, u"12345678"_s, u"12345678"_s, false, true},
        {Backup, u"caf\u00e9 1234"_s, u"caf"_s + e + u" 1234"_s, false, true}, // composed and decomposed
    };
    for (const Case& c : cases) {
        if (c.mode == Backup)
            model.chooseBackupFile();
        else
            model.chooseRestoreFile();
        EXPECT_EQ(model.mode(), c.mode);
        EXPECT_TRUE(model.passphrase().isEmpty()) << "each panel choice empties the field";
        model.setPassphrase(c.passphrase);
        model.setConfirmPassphrase(c.repeat);
        EXPECT_EQ(model.showsLengthHint(), c.hint) << int(c.mode) << " " << c.passphrase.toStdString();
        EXPECT_EQ(model.canConfirm(), c.enabled) << int(c.mode) << " " << c.passphrase.toStdString() << " / " << c.repeat.toStdString();
    }
}

TEST_F(StorageCardsTest, TheProposedFileNameCarriesTheUTCDate)
{
    // Half past midnight two hours east of Greenwich is still yesterday in UTC.
    m_clock.setNow(QDateTime(QDate(2025, 3, 7), QTime(0, 30), QTimeZone(7200)));
    BackupCardModel::Services s;
    s.clock = &m_clock;
    QString proposed;
    s.chooseSaveFile = [&proposed](const QString& name) {
        proposed = name;
        return std::optional<QString>();
    };
    BackupCardModel model(s);
    model.chooseBackupFile();
    EXPECT_EQ(proposed, u"tavrik-2025-03-06.tavrikbackup"_s);
    EXPECT_EQ(model.mode(), BackupCardModel::Mode::None) << "a cancelled panel opens no sheet";
}

// The panels start where a person keeps files, not in the folder the
// program happened to be started from.
TEST_F(StorageCardsTest, BackupRestoreAndReportPanelsOpenInTheHomeFolder)
{
    struct Case {
        const char* name;
        std::function<void()> ask;
    };
    const Case cases[] = {
        {"back up", [] { BackupCardModel::askSaveLocation(u"tavrik-2025-03-06.tavrikbackup"_s); }},
        {"restore", [] { BackupCardModel::askBackupFile(); }},
        {"time report", [] { TimeReportCardModel::askSaveLocation(u"time.csv"_s); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString home;
        const std::optional<QString> shown = test::folderFileDialogOpensIn(c.ask, &home);
        if (!shown)
            GTEST_SKIP() << "no widget application or no file dialog";
        EXPECT_EQ(*shown, home);
    }
}

TEST_F(StorageCardsTest, BackupSheetRunsAndReportsEachOutcome)
{
    BackupCardModel::WriteDone written;
    BackupCardModel::RestoreDone restored;
    QStringList passed;
    int relaunches = 0;
    bool cancelPanel = false;
    BackupCardModel::Services s;
    s.clock = &m_clock;
    s.locale = [] { return kEnglish; };
    s.timeZone = [] { return kZone; };
    s.chooseSaveFile = [&](const QString&) { return cancelPanel ? std::nullopt : std::optional(u"/backups/mine.tavrikbackup"_s); };
    s.chooseOpenFile = [&] { return cancelPanel ? std::nullopt : std::optional(u"/backups/theirs.tavrikbackup"_s); };
    s.writeBackup = [&](const QString& destination, const QString& passphrase, BackupCardModel::WriteDone done) {
        passed << destination + u' ' + passphrase;
        written = std::move(done);
    };
    s.restoreBackup = [&](const QString& archive, const QString& passphrase, BackupCardModel::RestoreDone done) {
        passed << archive + u' ' + passphrase;
        restored = std::move(done);
    };
    s.relaunch = [&] { ++relaunches; };
    BackupCardModel model(s);
    show(kBackupCard, &model, {600, 520});
    test::writeReference(m_window, "settings/BackupCard", "idle");

    click(find("backupButton"));
    ASSERT_TRUE(find("sheetTitle"));
    EXPECT_EQ(texts("sheetTitle"), QStringList{u"Choose a passphrase"_s});
    EXPECT_TRUE(find("repeatField"));
    // Both masked fields say which is which, on the sheet's own panel.
    EXPECT_EQ(texts("passphraseLabel"), QStringList{u"Passphrase"_s});
    EXPECT_EQ(texts("repeatLabel"), QStringList{u"Repeat passphrase"_s});
    test::expectOnPanel(find("sheetPanel"), {find("sheetTitle"), find("passphraseLabel"), find("passphraseField"),
                                             find("repeatLabel"), find("repeatField"), find("sheetConfirm")});
    model.setPassphrase(u" twelve words "_s);
    model.setConfirmPassphrase(u" twelve words "_s);
    m_window.grabWindow();
    EXPECT_TRUE(find("sheetConfirm")->isEnabled());
    model.setConfirmPassphrase(u" twelve"_s);
    m_window.grabWindow();
    EXPECT_FALSE(find("sheetConfirm")->isEnabled());
    EXPECT_FALSE(find("lengthHint")) << "a mismatch says nothing";
    model.setConfirmPassphrase(u" twelve words "_s);
    test::writeReference(m_window, "settings/BackupCard", "sheet");
    click(find("sheetConfirm"));

    // Running: the sheet is closed, the fields are empty, both buttons wait.
    EXPECT_EQ(passed, QStringList{u"/backups/mine.tavrikbackup  twelve words "_s}) << "as typed, untrimmed";
    EXPECT_FALSE(find("sheetTitle"));
    EXPECT_TRUE(model.passphrase().isEmpty());
    EXPECT_TRUE(model.confirmPassphrase().isEmpty());
    EXPECT_TRUE(find("busyIndicator"));
    EXPECT_FALSE(find("backupButton")->isEnabled());
    EXPECT_FALSE(find("restoreButton")->isEnabled());
    written(Backup::Summary{1, 1'234'567}, nullptr);
    m_window.grabWindow();
    EXPECT_FALSE(model.busy());
    EXPECT_EQ(find("backupNotice")->property("title").toString(), u"Backed up 1 file (1.2 MB)."_s);
    test::writeReference(m_window, "settings/BackupCard", "backed-up");

    // A cancelled panel keeps the notice; the sheet's Cancel starts nothing.
    cancelPanel = true;
    click(find("restoreButton"));
    EXPECT_FALSE(find("sheetTitle"));
    EXPECT_TRUE(find("backupNotice"));
    cancelPanel = false;
    click(find("restoreButton"));
    EXPECT_EQ(texts("sheetTitle"), QStringList{u"Passphrase of the backup"_s});
    EXPECT_FALSE(find("repeatField"));
    EXPECT_FALSE(find("repeatLabel"));
    test::expectOnPanel(find("sheetPanel"), {find("passphraseField"), find("sheetConfirm")});
    click(find("sheetCancel"));
    EXPECT_FALSE(find("sheetTitle"));
    EXPECT_EQ(passed.size(), 1);

    // The two failures the card words itself, in the danger tone.
    for (const auto failure : {Backup::Failure::notABackup, Backup::Failure::wrongPassphrase}) {
        model.chooseRestoreFile();
        model.setPassphrase(u"12345678"_s);
        model.confirm();
        EXPECT_TRUE(model.message().isEmpty()) << "cleared when the run starts";
        restored(std::nullopt, std::make_exception_ptr(Backup::Failure(failure)));
        EXPECT_TRUE(model.failed());
        EXPECT_FALSE(model.busy());
    }
    EXPECT_EQ(model.message(), u"Wrong passphrase."_s);
    m_window.grabWindow();
    test::writeReference(m_window, "settings/BackupCard", "wrong-passphrase");

    // A restore: its sentence for a second, then the relaunch.
    model.chooseRestoreFile();
    model.setPassphrase(u"12345678"_s);
    model.confirm();
    Backup::Manifest manifest;
    manifest.createdAt = QDateTime(QDate(2025, 3, 6), QTime(22, 0), kZone);
    manifest.files = {u"tavrik.sqlite"_s, u"segments/1.mov.enc"_s};
    restored(manifest, nullptr);
    EXPECT_EQ(model.message(), u"Restoring 2 files from Mar 6, 2025, "_s + shortTime(QTime(22, 0)) + u"… relaunching."_s);
    EXPECT_FALSE(model.failed());
    EXPECT_TRUE(model.busy());
    m_clock.advance(std::chrono::milliseconds(999));
    EXPECT_EQ(relaunches, 0);
    m_clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(relaunches, 1);
    EXPECT_FALSE(model.busy());
    m_view.reset();
}

// ---- File index ---------------------------------------------------------------

TEST_F(StorageCardsTest, ChosenFoldersJoinTheListByWholePathComponents)
{
    const QString docs = u"/home/ada/Docs"_s;
    const QString notes = u"/home/ada/Notes"_s;
    struct Case {
        const char* what;
        QStringList current;
        QStringList chosen;
        QStringList expected;
    };
    const QList<Case> cases{
        {"duplicate", {docs, notes}, {docs}, {docs, notes}},
        {"inside a listed folder", {docs}, {docs + u"/2025"_s}, {docs}},
        {"parent of two", {docs + u"/a"_s, notes, docs + u"/b"_s}, {docs}, {notes, docs}},
        {"sibling Docs2", {docs}, {docs + u"2"_s}, {docs, docs + u"2"_s}},
        {"nested pair, outer first", {}, {docs, docs + u"/a"_s}, {docs}},
        {"nested pair, inner first", {}, {docs + u"/a"_s, docs}, {docs}},
        {"nothing chosen", {notes}, {}, {notes}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileIndexCardModel::addedFolders(c.current, c.chosen), c.expected) << c.what;
}

TEST_F(StorageCardsTest, FileIndexCardListsChecksCountsAndForgets)
{
    QStringList folders;
    QList<QStringList> stored;
    FileIndexer::Status status;
    int passes = 0;
    bool meaning = false;
    std::optional<QStringList> chosen;
    QStringList revealed;
    auto s = services<FileIndexCardModel::Services>();
    s.folders = [&] { return folders; };
    s.setFolders = [&](const QStringList& list) {
        folders = list;
        stored << list;
    };
    s.status = [&] { return status; };
    s.startPass = [&] { ++passes; };
    s.embedding = [&] { return FileIndexCardModel::Embedding{u"embed/v1"_s, meaning}; };
    s.chooseFolders = [&] { return chosen; };
    s.reveal = [&](const QString& path) { revealed << path; };
    FileIndexCardModel model(s);
    show(kFileIndexCard, &model, {640, 560});
    runLoads();

    EXPECT_EQ(texts("noFoldersText"), QStringList{u"No folders yet. Nothing is read until you add one."_s});
    EXPECT_FALSE(find("checkNowButton")->isEnabled());
    EXPECT_FALSE(find("forgetButton")->isEnabled()) << "0 files";
    EXPECT_FALSE(find("indexStatus")) << "no pass ever ran";
    test::writeReference(m_window, "settings/FileIndexCard", "empty");

    // A cancelled panel stores nothing; a confirmed one always stores.
    click(find("addFolderButton"));
    EXPECT_TRUE(stored.isEmpty());
    const QString home = QDir::homePath();
    chosen = QStringList{home + u"/Documents"_s, u"/srv/shared/Reports"_s};
    click(find("addFolderButton"));
    chosen = QStringList{home + u"/Documents"_s};
    click(find("addFolderButton"));
    ASSERT_EQ(stored.size(), 2) << "a duplicate choice is stored again";
    EXPECT_EQ(stored.last(), (QStringList{home + u"/Documents"_s, u"/srv/shared/Reports"_s}));
    EXPECT_EQ(texts("folderName"), (QStringList{u"Documents"_s, u"Reports"_s}));
    EXPECT_EQ(texts("folderPath"), (QStringList{u"~/Documents"_s, u"/srv/shared/Reports"_s}));
    EXPECT_FALSE(find("noFoldersText"));

    // Counts of a real store; the meaning count only with the embedder on.
    for (int i = 0; i < 3; ++i)
        m_db->documents().insertIndexedFile(u"/srv/shared/Reports/r%1.txt"_s.arg(i), u"r.txt"_s, u"text"_s, 10, kNow,
                                            QString(500'000, u'x'), m_clock);
    status = {true, 1204, 37, 0, std::nullopt};
    model.noteStatusChanged();
    runLoads();
    EXPECT_EQ(texts("indexStatus"), QStringList{u"Checked 1,204 · read 37"_s});
    EXPECT_TRUE(find("indexSpinner"));
    EXPECT_FALSE(find("checkNowButton")->isEnabled()) << "a pass is running";
    EXPECT_EQ(model.filesText(), u"3 files"_s);
    EXPECT_EQ(model.detailText(), u"1.5 MB of text"_s);
    meaning = true;
    model.loadStats();
    runLoads();
    EXPECT_EQ(model.detailText(), u"1.5 MB of text · 0 searchable by meaning"_s);
    test::writeReference(m_window, "settings/FileIndexCard", "running");

    status = {false, 0, 0, 0, kNow.addSecs(-2 * 3600)};
    model.noteStatusChanged();
    runLoads();
    EXPECT_EQ(texts("indexStatus"), QStringList{u"Checked 2h ago"_s});
    click(find("checkNowButton"));
    EXPECT_EQ(passes, 1);
    click(test::findAllVisible(m_view.get(), "showFolderButton").last());
    EXPECT_EQ(revealed, QStringList{u"/srv/shared/Reports"_s});

    // Remove takes every entry equal to the path and nothing else.
    folders = {u"/a"_s, u"/b"_s, u"/a"_s, u"/a/c"_s};
    model.noteFoldersChanged();
    model.removeFolder(u"/a"_s);
    EXPECT_EQ(folders, (QStringList{u"/b"_s, u"/a/c"_s}));

    // Forgetting: the confirmation, then no folders and no counts; the
    // documents themselves stay.
    const QString document = m_dir.filePath(u"kept.txt"_s);
    writeFile(document, "mine");
    click(find("forgetButton"));
    EXPECT_EQ(texts("confirmTitle"), QStringList{u"Forget every indexed file?"_s});
    click(find("confirmAccept"));
    runLoads();
    EXPECT_TRUE(folders.isEmpty());
    EXPECT_EQ(model.stats(), FileStats{});
    EXPECT_TRUE(QFile::exists(document));
    EXPECT_FALSE(find("forgetButton")->isEnabled());
    EXPECT_FALSE(find("checkNowButton")->isEnabled());
    m_view.reset();
}

} // namespace
} // namespace tavrik

TAVRIK_QML_TEST_MAIN()
