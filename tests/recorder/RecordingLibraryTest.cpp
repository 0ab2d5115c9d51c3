#include "recorder/RecordingLibrary.h"

#include "database/DatabaseFixture.h"
#include "database/RecordingStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

using namespace tavrik;
using namespace Qt::Literals::StringLiterals;

namespace {

mode_t modeOf(const QString& path)
{
    struct stat info {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info.st_mode & 07777;
}

class RecordingLibraryTest : public test::DatabaseFixture {
protected:
    StoragePaths paths() const { return StoragePaths(folder()); }

    // A finished movie in the work folder, readable by others as a careless
    // writer might leave it.
    QString writeMovie(const RecordingLibrary& library, const QByteArray& bytes)
    {
        const QString path = library.workFolder() + u"/.recording.mp4.abc.partial"_s;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        ::chmod(QFile::encodeName(path).constData(), 0644);
        return path;
    }

    QStringList filesIn(const QString& folderPath) const
    {
        return QDir(folderPath).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    const QDateTime m_now = at(0);
};

TEST_F(RecordingLibraryTest, SaveStoresTheRowAndMovesTheMovieUnderANewOwnerOnlyName)
{
    const RecordingLibrary library(paths());
    const QString movie = writeMovie(library, QByteArray(5000, 'm'));

    const RecordingRecord saved = library.save(db(), movie, 12.5, m_now);

    ASSERT_TRUE(saved.id);
    EXPECT_EQ(db().recordings().recording(*saved.id), saved);
    const QFileInfo stored(saved.path);
    EXPECT_EQ(stored.absolutePath(), paths().recordings());
    EXPECT_TRUE(
        QRegularExpression(u"^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.mp4$"_s).match(stored.fileName()).hasMatch())
        << stored.fileName().toStdString();
    EXPECT_TRUE(stored.isFile());
    EXPECT_EQ(modeOf(saved.path), mode_t(0600));
    EXPECT_EQ(modeOf(paths().recordings()), mode_t(0700));
    EXPECT_FALSE(QFileInfo::exists(movie));
    EXPECT_EQ(saved.bytes, 5000);
    EXPECT_EQ(saved.duration, 12.5);
    EXPECT_EQ(saved.createdAt, m_now);
    EXPECT_EQ(saved.slug, std::nullopt);
    EXPECT_TRUE(saved.title.startsWith(u"Screen recording, "_s)) << saved.title.toStdString();

    // Another recording never takes the same name.
    const RecordingRecord second = library.save(db(), writeMovie(library, "x"), 1, m_now);
    EXPECT_NE(second.path, saved.path);
}

TEST_F(RecordingLibraryTest, AFailedRenameTakesTheRowBackAndLeavesTheMovie)
{
    const RecordingLibrary library(paths(), [](const QString&, const QString& to) {
        throw std::system_error(EXDEV, std::generic_category(), "cannot move to " + to.toStdString());
    });
    const QString movie = writeMovie(library, "movie");

    EXPECT_THROW(library.save(db(), movie, 3, m_now), std::system_error);

    EXPECT_TRUE(db().recordings().recordings().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(movie));
    EXPECT_TRUE(filesIn(paths().recordings()).isEmpty());
}

TEST_F(RecordingLibraryTest, AFailedInsertLeavesNoFileInTheRecordingsFolder)
{
    const RecordingLibrary library(paths());
    const QString movie = writeMovie(library, "movie");
    db().write([](Connection& writer) { writer.execute("DROP TABLE recording"); });

    EXPECT_ANY_THROW(library.save(db(), movie, 3, m_now));

    EXPECT_TRUE(QFileInfo::exists(movie)) << "the movie stays in the work folder for the sweep";
    EXPECT_TRUE(filesIn(paths().recordings()).isEmpty());
}

TEST_F(RecordingLibraryTest, WithoutDatabaseOrDataFolderStorageIsNotReady)
{
    const StoragePaths folderPaths = paths();
    const struct {
        const char* name;
        Database* database;
        const StoragePaths* paths;
    } cases[] = {{"no database", nullptr, &folderPaths}, {"no data folder", &db(), nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            RecordingLibrary::save(c.database, c.paths, u"/nonexistent.mp4"_s, 1, m_now);
            ADD_FAILURE() << "saved without storage";
        } catch (const RecorderError& error) {
            EXPECT_EQ(error.code(), 8);
            EXPECT_EQ(error.sentence(), u"Tavrik's storage is not ready."_s);
        }
    }
}

TEST_F(RecordingLibraryTest, SweepRemovesOnlyWorkFilesOlderThanAWeek)
{
    const RecordingLibrary library(paths());
    EXPECT_EQ(library.sweepWork(m_now), 0) << "no work folder yet";

    const QString work = library.workFolder();
    EXPECT_EQ(modeOf(work), mode_t(0700));
    const struct {
        const char* name;
        qint64 ageSeconds;
        bool kept;
    } files[] = {
        {".recording.mov.old.partial", 8 * 86400, false},
        {".recording.mp4.justover.partial", 7 * 86400 + 60, false},
        {".recording.mov.recent.partial", 6 * 86400, true},
        {".recording.mp4.new.partial", 0, true},
        // Whole movies waiting to be stored stay however old they are.
        {"Tavrik recording 2025-01-01T10.00.00.mp4", 60 * 86400, true},
        {"Tavrik recording 2025-01-01T10.00.00 (2).mov", 60 * 86400, true},
        // A raw movie an earlier version could not mix down is waiting too.
        {"Tavrik recording 2025-01-01T10.00.00 (not saved).mov", 60 * 86400, true},
    };
    for (const auto& f : files) {
        const QString path = work + u'/' + QLatin1StringView(f.name);
        QFile(path).open(QIODevice::WriteOnly);
        const timespec when{m_now.toSecsSinceEpoch() - f.ageSeconds, 0};
        const timespec times[2] = {when, when};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    }
    ASSERT_TRUE(QDir(work).mkdir(u"folder"_s));

    EXPECT_EQ(library.sweepWork(m_now), 2);
    for (const auto& f : files)
        EXPECT_EQ(QFileInfo::exists(work + u'/' + QLatin1StringView(f.name)), f.kept) << f.name;
    EXPECT_TRUE(QFileInfo(work + u"/folder"_s).isDir());
}

// Two recordings stopped in the same second get stems of their own, also
// when only the final file of an earlier one holds a stem; each raw movie
// pairs with its own final file.
TEST_F(RecordingLibraryTest, KeptMoviesGetStemsOfTheirOwnAndPairByStem)
{
    const RecordingLibrary library(paths());
    const QString work = library.workFolder();
    const QDateTime stopped(QDate(2025, 3, 7), QTime(14, 5, 9), QTimeZone::utc());
    const auto touch = [&](const QString& name) {
        QFile file(work + u'/' + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return file.fileName();
    };
    touch(u"Tavrik recording 2025-03-07T14.05.09 (2).mp4"_s); // a final file whose row failed
    touch(u"Tavrik recording 2025-03-07T14.05.09 (not saved).mov"_s); // an earlier version's unmixed movie

    const QString first = RecordingLibrary::keepRaw(touch(u".recording.mov.a.partial"_s), stopped);
    const QString second = RecordingLibrary::keepRaw(touch(u".recording.mov.b.partial"_s), stopped);
    EXPECT_EQ(QFileInfo(first).fileName(), u"Tavrik recording 2025-03-07T14.05.09.mov"_s);
    EXPECT_EQ(QFileInfo(second).fileName(), u"Tavrik recording 2025-03-07T14.05.09 (3).mov"_s);
    const QString final = RecordingLibrary::keepFinal(touch(u".recording.mp4.c.partial"_s), first);
    EXPECT_EQ(QFileInfo(final).fileName(), u"Tavrik recording 2025-03-07T14.05.09.mp4"_s);

    const std::vector<RecordingLibrary::Leftover> found = RecordingLibrary::leftovers(work);
    ASSERT_EQ(found.size(), 4u);
    std::vector<std::pair<QString, QString>> pairs;
    for (const RecordingLibrary::Leftover& leftover : found) {
        EXPECT_EQ(leftover.stoppedAt, stopped);
        pairs.emplace_back(QFileInfo(leftover.raw).fileName(), QFileInfo(leftover.final).fileName());
    }
    std::sort(pairs.begin(), pairs.end());
    const std::vector<std::pair<QString, QString>> expected{
        {QString(), u"Tavrik recording 2025-03-07T14.05.09 (2).mp4"_s},
        {u"Tavrik recording 2025-03-07T14.05.09 (3).mov"_s, QString()},
        {u"Tavrik recording 2025-03-07T14.05.09 (not saved).mov"_s, QString()},
        {u"Tavrik recording 2025-03-07T14.05.09.mov"_s, u"Tavrik recording 2025-03-07T14.05.09.mp4"_s},
    };
    EXPECT_EQ(pairs, expected);
}

TEST(RecordingTitle, NamesTheLocalDateWithAnAbbreviatedMonthAndTheShortTime)
{
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QDateTime at(QDate(2025, 3, 7), QTime(14, 5, 9));
    EXPECT_EQ(RecordingLibrary::title(at, english),
              u"Screen recording, Mar 7, 2025, "_s + english.toString(QTime(14, 5), QLocale::ShortFormat));
    EXPECT_TRUE(RecordingLibrary::title(at, english).contains(u"2:05"_s));
}

} // namespace
