// The result window's model over a real keyed store and real files: what
// each phase shows, the title written as it changes, "Save as…" (replacing,
// refusing the recording itself, a copy that fails half-way), the folder,
// deleting, and the rename on a local sharing site.
#include "ui/recorder/RecordingResultModel.h"

#include "platform/audio/OwnPlayback.h"
#include "platform/files/FileManager.h"
#include "ui/recorder/RecordingsFixture.h"
#include "ui/sharing/LibraryShareSite.h"

#include <QDir>
#include <QTemporaryDir>

#include <csignal>
#include <sys/resource.h>

namespace tavrik {
namespace {

using namespace Qt::StringLiterals;
using Phase = ScreenRecorder::Phase;
using State = RecordingResultModel::State;

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes beyond `bytes` fail with EFBIG while it lives: a disk that fills
// up half-way through a copy.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_handler);
    }

private:
    rlimit m_old{};
    void (*m_handler)(int) = nullptr;
};

class RecordingResultModelTest : public test::RecordingsFixture {
protected:
    void SetUp() override
    {
        test::RecordingsFixture::SetUp();
        m_recordings = std::make_unique<RecordingsModel>(services());
    }

    RecordingResultModel& shown(const RecordingRecord& record, ShareService* share = nullptr)
    {
        RecordingResultModel::Services s;
        s.recordings = m_recordings.get();
        s.database = [this] { return &db(); };
        s.share = share;
        s.fileManager = m_files;
        s.askSavePath = [this](const QString& proposed) -> std::optional<QString> {
            m_proposed << proposed;
            return m_answer;
        };
        s.closeWindow = [this] { ++m_closed; };
        m_model = std::make_unique<RecordingResultModel>(std::move(s));
        m_model->show(Phase::done, record, {});
        return *m_model;
    }

    std::unique_ptr<RecordingsModel> m_recordings;
    std::unique_ptr<RecordingResultModel> m_model;
    std::shared_ptr<FileManagerFake> m_files = std::make_shared<FileManagerFake>();
    QStringList m_proposed;
    std::optional<QString> m_answer;
    int m_closed = 0;
};

TEST_F(RecordingResultModelTest, EachPhaseShowsItsOwnPart)
{
    RecordingResultModel::Services s;
    s.recordings = m_recordings.get();
    RecordingResultModel model(std::move(s));
    EXPECT_EQ(model.state(), State::Busy);
    model.show(Phase::finishing, std::nullopt, {});
    EXPECT_EQ(model.state(), State::Busy);
    model.show(Phase::failed, std::nullopt, u"Nothing was recorded."_s);
    EXPECT_EQ(model.state(), State::Failed);
    EXPECT_EQ(model.failure(), u"Nothing was recorded."_s);
    EXPECT_TRUE(model.source().isEmpty());
    EXPECT_EQ(model.sharePanel(), nullptr);

    const RecordingRecord record = insertRecording(u"Demo"_s, writeFile(u"demo.mp4"_s), 1);
    model.show(Phase::done, record, {});
    EXPECT_EQ(model.state(), State::Done);
    EXPECT_EQ(model.source(), QUrl::fromLocalFile(recordingsFolder() + u"/demo.mp4"_s));
    EXPECT_TRUE(model.infoText().startsWith(u"1:05 \u00B7 "_s)) << model.infoText().toStdString();
}

TEST_F(RecordingResultModelTest, ItsPlayerCountsAsOurOwnPlaybackUntilItStopsOrGoes)
{
    ASSERT_FALSE(ownPlayback::active());
    {
        RecordingResultModel::Services s;
        s.recordings = m_recordings.get();
        RecordingResultModel model(std::move(s));
        model.setPlaying(true);
        model.setPlaying(true);
        EXPECT_TRUE(ownPlayback::active());
        model.setPlaying(false);
        EXPECT_FALSE(ownPlayback::active());
        model.setPlaying(true);
    }
    // Closing the window while it plays ends it too.
    EXPECT_FALSE(ownPlayback::active());
}

TEST_F(RecordingResultModelTest, TheTitleIsStoredTrimmedOnEveryChange)
{
    const RecordingRecord record = insertRecording(u"  Demo \n"_s, writeFile(u"demo.mp4"_s), 1);
    RecordingResultModel& model = shown(record);
    EXPECT_EQ(model.title(), u"  Demo \n"_s) << "the field shows it as stored";
    EXPECT_EQ(stored(record)->title, u"Demo"_s) << "filling the field counts as a change";

    model.setTitle(u"Weekly demo "_s);
    EXPECT_EQ(stored(record)->title, u"Weekly demo"_s);
    EXPECT_EQ(m_recordings->recordings().front().title, u"Weekly demo"_s) << "the list reloaded";

    model.setTitle(u""_s);
    EXPECT_EQ(stored(record)->title, u""_s);
    m_answer.reset();
    model.saveCopy();
    model.setTitle(u"a/b"_s);
    model.saveCopy();
    EXPECT_EQ(m_proposed, (QStringList{u"Tavrik recording.mp4"_s, u"a-b.mp4"_s}));
}

TEST_F(RecordingResultModelTest, SaveAsReplacesTheTargetOrLeavesItAsItWas)
{
    QTemporaryDir target;
    const QByteArray movie(300'000, 'v');
    const QString source = writeFile(u"demo.mp4"_s, movie);
    const RecordingRecord record = insertRecording(u"Demo"_s, source, 1);
    RecordingResultModel& model = shown(record);
    ASSERT_TRUE(QFile::link(source, target.filePath(u"link.mp4"_s)));

    struct Case {
        const char* name;
        QString path;
        bool limited; // the disk fills after 64 kB
        bool saved;
        QByteArray after; // the target's bytes afterwards
        QString problem;
    } const cases[] = {
        {"over an existing file", writeFile(target.filePath(u"old.mp4"_s), "old"), false, true, movie, {}},
        {"a new file", target.filePath(u"new.mp4"_s), false, true, movie, {}},
        {"onto the recording itself", source, false, false, movie, RecordingResultModel::kOntoItself},
        {"onto a link to it", target.filePath(u"link.mp4"_s), false, false, movie, RecordingResultModel::kOntoItself},
        {"the disk fills up", writeFile(target.filePath(u"full.mp4"_s), "old"), true, false, "old", u"*"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool saved = false;
        {
            std::optional<FileSizeLimit> limit;
            if (c.limited)
                limit.emplace(64 * 1024);
            saved = model.saveCopyTo(c.path);
        }
        EXPECT_EQ(saved, c.saved);
        EXPECT_EQ(contents(c.path), c.after);
        EXPECT_EQ(contents(source), movie) << "the recording is never touched";
        if (c.problem == u"*"_s) {
            EXPECT_FALSE(model.problem().isEmpty()) << "the system's reason";
        } else if (!c.problem.isEmpty()) {
            EXPECT_EQ(model.problem(), c.problem);
        }
    }
    // No temporary file is left beside the targets.
    EXPECT_EQ(QDir(target.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 4);

    // Through the dialog; a later success keeps the notice.
    m_answer = target.filePath(u"chosen.mp4"_s);
    model.saveCopy();
    EXPECT_EQ(contents(*m_answer), movie);
    EXPECT_FALSE(model.problem().isEmpty());
}

TEST_F(RecordingResultModelTest, ShowInFolderAndDeleteUseTheFileInsideTheFolder)
{
    const RecordingRecord record = insertRecording(u"Demo"_s, u"/somewhere/else/demo.mp4"_s, 1);
    writeFile(u"demo.mp4"_s);
    RecordingResultModel& model = shown(record);
    model.reveal();
    EXPECT_EQ(m_files->revealed(), (std::vector<QString>{recordingsFolder() + u"/demo.mp4"_s}));

    EXPECT_EQ(model.deleteMessage(), u"The video is removed from this computer."_s);
    model.setConfirmDelete(true);
    model.deleteRecording();
    EXPECT_FALSE(model.confirmDelete());
    EXPECT_FALSE(stored(record));
    EXPECT_FALSE(QFile::exists(recordingsFolder() + u"/demo.mp4"_s));
    EXPECT_EQ(m_closed, 1);
}

TEST_F(RecordingResultModelTest, AnUploadedRecordingIsRenamedOnReturnAsTypedAndDeletedWithTheLongMessage)
{
    test::LibraryShareSite site;
    if (!site.start())
        GTEST_SKIP() << test::LibraryShareSite::skipReason().toStdString();
    site.setItem(test::LibraryShareSite::item(u"abc"_s, site.origin() + u"/r/abc"_s));
    std::unique_ptr<ShareService> service = site.service();
    const RecordingRecord record = insertRecording(u"Demo"_s, writeFile(u"demo.mp4"_s), 1, u"abc"_s);
    RecordingResultModel& model = shown(record, service.get());
    ASSERT_TRUE(model.sharePanel());
    EXPECT_EQ(model.sharePanel()->slug(), u"abc"_s);
    EXPECT_EQ(model.deleteMessage(), u"The video is removed from this computer and from your 127.0.0.1 library."_s);

    model.setTitle(u" Weekly "_s);
    EXPECT_TRUE(site.requests().isEmpty()) << "typing renames nothing remotely";
    model.submitTitle();
    ASSERT_TRUE(test::pumpUntil([&] { return !site.requests().isEmpty(); }));
    const auto request = site.requests().back();
    EXPECT_EQ(request.method, "PATCH");
    EXPECT_EQ(test::LibraryShareSite::body(request).value("title", ""), " Weekly ");
    EXPECT_EQ(stored(record)->title, u"Weekly"_s);

    // The panel removed the item: the window forgets the upload.
    saveLink(u"abc"_s);
    model.sharePanel()->removeItem();
    ASSERT_TRUE(test::pumpUntil([&] { return !stored(record)->slug; }));
    EXPECT_FALSE(linkStored(u"abc"_s));
    EXPECT_EQ(model.deleteMessage(), u"The video is removed from this computer."_s);
    EXPECT_EQ(model.sharePanel()->slug(), std::nullopt);
}

} // namespace
} // namespace tavrik
