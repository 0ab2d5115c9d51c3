// The recordings list over a real keyed store: reading and its change
// notices, thumbnails (real movies decoded by FFmpeg, and a counting maker
// for the 60-newest rule), deleting with the file kept to the recordings
// folder, and the upload marks, with a local sharing site confirming (or
// not) the remote delete.
#include "ui/recorder/RecordingsModel.h"

#include "ui/recorder/RecordingThumbnails.h"
#include "ui/recorder/RecordingsFixture.h"
#include "ui/sharing/LibraryShareSite.h"

#include <QSignalSpy>

#include <atomic>
#include <mutex>

namespace tavrik {
namespace {

using namespace Qt::StringLiterals;

class RecordingsModelTest : public test::RecordingsFixture {};

TEST_F(RecordingsModelTest, ReloadListsNewestFirstAndAnEqualReloadSaysNothing)
{
    insertRecording(u"Older"_s, u"a.mp4"_s, 1);
    const RecordingRecord newer = insertRecording(u""_s, u"b.mp4"_s, 2);
    RecordingsModel model(services());
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy counts(&model, &RecordingsModel::countChanged);

    model.reload();
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.recordings().front(), newer);
    EXPECT_EQ(model.data(model.index(0), RecordingsModel::TitleRole).toString(), u"Untitled"_s);
    EXPECT_EQ(model.data(model.index(1), RecordingsModel::DurationTextRole).toString(), u"1:05"_s);
    EXPECT_EQ(resets.size(), 1);
    EXPECT_EQ(counts.size(), 1);

    model.reload();
    EXPECT_EQ(resets.size(), 1) << "the same rows read again";
    EXPECT_EQ(changes.size(), 0);

    // A changed title announces only its row.
    db().recordings().updateRecording(*newer.id, u"Demo"_s, std::nullopt);
    model.reload();
    EXPECT_EQ(resets.size(), 1);
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes.front().at(0).toModelIndex().row(), 0);

    m_storageOpen = false;
    model.reload();
    EXPECT_EQ(model.rowCount(), 0) << "no storage: an empty list";
}

TEST_F(RecordingsModelTest, ThumbnailsComeOnlyForTheSixtyNewestAndOncePerRecording)
{
    for (int i = 0; i < 61; ++i)
        insertRecording(QString::number(i), u"movie-%1.mp4"_s.arg(i), i);
    std::mutex mutex;
    QStringList asked;
    RecordingsModel::Services s = services();
    s.makeThumbnail = [&](const QString& path) -> std::optional<QImage> {
        std::lock_guard lock(mutex);
        asked << path;
        QImage image(48, 30, QImage::Format_RGB32);
        image.fill(Qt::red);
        return image;
    };
    RecordingsModel model(std::move(s));
    QSignalSpy ready(&model, &RecordingsModel::thumbnailReady);
    model.reload();
    model.reload(); // before any thumbnail arrived
    ASSERT_TRUE(test::pumpUntil([&] { return ready.size() == 60; }));
    model.reload();
    QCoreApplication::processEvents();

    std::lock_guard lock(mutex);
    EXPECT_EQ(asked.size(), 60) << "once per recording, only the 60 newest";
    EXPECT_FALSE(asked.contains(recordingsFolder() + u"/movie-0.mp4"_s)) << "the oldest, 61st, gets none";
    EXPECT_TRUE(model.thumbnail(*model.recordings().back().id).isNull());
    EXPECT_FALSE(model.thumbnail(*model.recordings().front().id).isNull());
    EXPECT_EQ(model.data(model.index(60), RecordingsModel::ThumbnailRole).toString(), u""_s);
    EXPECT_EQ(model.data(model.index(0), RecordingsModel::ThumbnailRole).toString(),
              RecordingThumbnailProvider::source(*model.recordings().front().id).toString());
}

TEST_F(RecordingsModelTest, AThumbnailIsTheMoviesFrameFittedAndOnlyInsideTheFolder)
{
    if (!test::haveFfmpeg())
        GTEST_SKIP() << "needs the ffmpeg tool to make movies";
    const QString wide = writeMovie(u"wide.mp4"_s, {1280, 720});
    const QString tall = writeMovie(u"short.mp4"_s, {300, 600}, 0.2);
    struct Case {
        const char* name;
        QString path;
        QSize size;
    } const cases[] = {
        {"wide: fitted to the width", wide, {480, 270}},
        {"shorter than half a second: its first frame, never enlarged", tall, {150, 300}},
        {"missing", recordingsFolder() + u"/gone.mp4"_s, {}},
        {"not a movie", writeFile(u"text.mp4"_s, "hello"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QImage> image = recordingThumbnail(c.path);
        ASSERT_EQ(image.has_value(), c.size.isValid());
        if (image) {
            EXPECT_EQ(image->size(), c.size);
        }
    }

    // Through the model, by the file's name inside the recordings folder:
    // a row that names a movie elsewhere gets none.
    QTemporaryDir elsewhere;
    ASSERT_TRUE(QFile::copy(wide, elsewhere.filePath(u"outside.mp4"_s)));
    const RecordingRecord inside = insertRecording(u"In"_s, u"/moved/away/wide.mp4"_s, 1);
    const RecordingRecord outside = insertRecording(u"Out"_s, elsewhere.filePath(u"outside.mp4"_s), 2);
    RecordingsModel model(services());
    QSignalSpy ready(&model, &RecordingsModel::thumbnailReady);
    model.reload();
    ASSERT_TRUE(test::pumpUntil([&] { return ready.size() == 1; }));
    EXPECT_EQ(model.thumbnail(*inside.id).size(), QSize(480, 270)) << "a moved store finds its file by name";
    EXPECT_TRUE(model.thumbnail(*outside.id).isNull());

    // The provider serves what the model made.
    RecordingThumbnailProvider provider(model.thumbnailStore());
    QSize size;
    EXPECT_EQ(provider.requestImage(QString::number(*inside.id), &size, {}).size(), QSize(480, 270));
    EXPECT_TRUE(provider.requestImage(u"12345"_s, &size, {}).isNull());
}

TEST_F(RecordingsModelTest, DeleteRemovesTheRowAndOnlyAFileInsideTheRecordingsFolder)
{
    QTemporaryDir elsewhere;
    const QString victim = writeFile(elsewhere.filePath(u"passwd"_s));
    struct Case {
        const char* name;
        QString path;
        QString file; // what must be gone afterwards; "" none
        QString kept; // what must stay
    } const cases[] = {
        {"its own file", writeFile(u"own.mp4"_s), recordingsFolder() + u"/own.mp4"_s, {}},
        {"a file outside the folder", victim, {}, victim},
        {"a parent folder", u"/.."_s, {}, elsewhere.path()},
        {"the folder itself", recordingsFolder(), {}, recordingsFolder()},
    };
    RecordingsModel model(services());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RecordingRecord record = insertRecording(u"Demo"_s, c.path, 1);
        model.reload();
        model.remove(record);
        EXPECT_FALSE(stored(record)) << "the row goes in any case";
        EXPECT_EQ(model.rowCount(), 0);
        if (!c.file.isEmpty()) {
            EXPECT_FALSE(QFile::exists(c.file));
        }
        if (!c.kept.isEmpty()) {
            EXPECT_TRUE(QFileInfo::exists(c.kept));
        }
    }
    EXPECT_TRUE(QFile::exists(victim));

    // Without storage, or without an id, nothing changes.
    const RecordingRecord kept = insertRecording(u"Kept"_s, writeFile(u"kept.mp4"_s), 1);
    RecordingRecord noID = kept;
    noID.id.reset();
    model.remove(noID);
    m_storageOpen = false;
    model.remove(kept);
    EXPECT_TRUE(stored(kept));
    EXPECT_TRUE(QFile::exists(recordingsFolder() + u"/kept.mp4"_s));
}

TEST_F(RecordingsModelTest, AnUploadedRecordingsLinkGoesOnlyOnceTheServiceConfirmed)
{
    test::LibraryShareSite site;
    if (!site.start())
        GTEST_SKIP() << test::LibraryShareSite::skipReason().toStdString();
    std::unique_ptr<ShareService> service = site.service();
    RecordingsModel::Services s = services();
    s.deleteRemote = RecordingsModel::remoteDeleter(service.get());
    RecordingsModel model(std::move(s));

    struct Case {
        const char* name;
        int status; // the site's answer to the DELETE
        const char* error;
        bool linkKept;
    } const cases[] = {
        {"the service is down", 503, "The library is resting.", true},
        {"deleted", 200, nullptr, false},
        {"the service no longer has it", 404, "Not found.", false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString slug = u"slug%1"_s.arg(++n);
        const RecordingRecord record = insertRecording(u"Demo"_s, writeFile(slug + u".mp4"_s), 1, slug);
        saveLink(slug);
        site.setOverride(
            [c](const test::LibraryShareSite::Server::Request& request) -> std::optional<test::LibraryShareSite::Server::Response> {
                if (request.method != "DELETE")
                    return std::nullopt;
                return c.error ? test::LibraryShareSite::error(c.status, c.error)
                               : test::LibraryShareSite::json(200, nlohmann::json::object());
            });
        const qsizetype before = site.requests().size();
        model.reload();
        model.remove(record);
        EXPECT_FALSE(stored(record)) << "row and file go at once";
        EXPECT_FALSE(QFile::exists(recordingsFolder() + u'/' + slug + u".mp4"_s));
        ASSERT_TRUE(test::pumpUntil([&] { return site.requests().size() > before; }));
        EXPECT_EQ(site.requests().back().path, "/api/share/" + slug.toUtf8());
        // Let the answer reach the main thread.
        test::pumpUntil([&] { return !linkStored(slug); });
        EXPECT_EQ(linkStored(slug), c.linkKept);
    }
}

TEST_F(RecordingsModelTest, MarkAndClearSharedKeepTheSlugAndTheLinkInStep)
{
    const RecordingRecord record = insertRecording(u"Demo"_s, u"demo.mp4"_s, 1);
    RecordingsModel model(services());
    model.reload();

    model.markShared(record, u"abc"_s, u"https://library.example.com/r/abc"_s);
    EXPECT_EQ(stored(record)->slug, u"abc"_s);
    const QList<SharedLinkRecord> links = db().recordings().allSharedLinks();
    ASSERT_EQ(links.size(), 1);
    EXPECT_EQ(links.front().kind, SharedLinkRecord::Kind::video);
    EXPECT_EQ(links.front().title, u"Demo"_s);
    EXPECT_EQ(links.front().url, u"https://library.example.com/r/abc"_s);
    EXPECT_EQ(links.front().deleteToken, u""_s);
    EXPECT_EQ(links.front().createdAt, m_clock.now());
    EXPECT_TRUE(model.data(model.index(0), RecordingsModel::UploadedRole).toBool()) << "reloaded";

    // The caller's copy has no slug; the stored row's is the one forgotten.
    model.clearShared(record);
    EXPECT_EQ(stored(record)->slug, std::nullopt);
    EXPECT_FALSE(linkStored(u"abc"_s));
    EXPECT_FALSE(model.data(model.index(0), RecordingsModel::UploadedRole).toBool());

    // The Library card removed a video link.
    model.markShared(record, u"def"_s, u"https://library.example.com/r/def"_s);
    model.clearSharedSlug(u"elsewhere"_s);
    EXPECT_EQ(stored(record)->slug, u"def"_s);
    model.clearSharedSlug(u"def"_s);
    EXPECT_EQ(stored(record)->slug, std::nullopt);
    EXPECT_FALSE(linkStored(u"def"_s));

    // A record never stored, or no storage: nothing.
    RecordingRecord noID = record;
    noID.id.reset();
    model.markShared(noID, u"ghi"_s, u"u"_s);
    m_storageOpen = false;
    model.markShared(record, u"ghi"_s, u"u"_s);
    m_storageOpen = true;
    EXPECT_EQ(stored(record)->slug, std::nullopt);
    EXPECT_FALSE(linkStored(u"ghi"_s));
}

} // namespace
} // namespace tavrik
