#include "capture/FrameStore.h"
#include "database/RetentionStore.h"
#include "database/SegmentStore.h"
#include "storage/RetentionManager.h"

#include "CaptureTestSupport.h"
#include "capture/FrameReader.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

#include <chrono>
#include <vector>

namespace tavrik {
namespace {

using namespace std::chrono_literals;
using test::CaptureFixture;

class FrameStoreTest : public CaptureFixture {
protected:
    std::unique_ptr<FrameStore> makeStore(std::uint32_t displayID = 0)
    {
        return std::make_unique<FrameStore>(segmentsFolder(), m_database, m_metrics, cipher(), displayID,
                                            FrameStore::Options{&m_clock, {}});
    }

    std::optional<SegmentRecord> row(std::int64_t id) { return m_database->segments().segment(id); }

    // The sealed movie decrypted into a file of the test's own, for ffprobe.
    QString decryptedCopy(const SegmentRecord& segment)
    {
        QFile sealed(segment.path);
        if (!sealed.open(QIODevice::ReadOnly))
            return {};
        const QByteArray plain = cipher().open(sealed.readAll(), *segment.id);
        const QString path = m_dir.filePath(QStringLiteral("probe-%1.mov").arg(*segment.id));
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(plain) != plain.size())
            return {};
        return path;
    }

    ManualClock m_clock;
};

TEST(FrameStoreTicks, FrameTimesAreRoundedOrderedAndNeverNegative)
{
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(1'765'000'000'000, Qt::UTC);
    struct Case {
        const char* name;
        qint64 offsetMs;
        std::optional<std::int64_t> last;
        std::int64_t ticks;
    };
    const Case cases[] = {
        {"first frame", 0, std::nullopt, 0},
        {"2.5 s later", 2500, 0, 1500},
        {"same time as the last", 2500, 1500, 1501},
        {"rounded to the nearest tick", 1001, std::nullopt, 601},
        {"before the start, first frame", -4000, std::nullopt, 0},
        {"before the start, after a frame", -4000, 3, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FrameStore::frameTicks(start.addMSecs(c.offsetMs), start, c.last), c.ticks);
    }
}

TEST_F(FrameStoreTest, SegmentsRotateAt600FramesAt300SecondsAndOnANewSize)
{
    auto store = makeStore();
    const PixelBufferPtr small = picture(64, 48);

    std::int64_t first = 0;
    for (int i = 0; i < 600; ++i) {
        const std::optional<FrameRef> ref = store->append(frame(small, m_clock.now()));
        ASSERT_TRUE(ref) << i;
        if (i == 0) {
            first = ref->segmentID;
            EXPECT_EQ(ref->time, 0.0);
        }
        ASSERT_EQ(ref->segmentID, first) << "frame " << i + 1 << " of 600 stays";
        m_clock.advance(200ms);
    }
    // Frame 601 opens the next segment at time 0.
    const std::optional<FrameRef> next = store->append(frame(small, m_clock.now()));
    ASSERT_TRUE(next);
    EXPECT_NE(next->segmentID, first);
    EXPECT_EQ(next->time, 0.0);

    // 299.9 s after the segment's first frame stays, 300.0 s does not.
    m_clock.advance(299'900ms);
    const std::optional<FrameRef> late = store->append(frame(small, m_clock.now()));
    ASSERT_TRUE(late);
    EXPECT_EQ(late->segmentID, next->segmentID);
    EXPECT_DOUBLE_EQ(late->time, 299.9);
    m_clock.advance(100ms);
    const std::optional<FrameRef> rotated = store->append(frame(small, m_clock.now()));
    ASSERT_TRUE(rotated);
    EXPECT_NE(rotated->segmentID, next->segmentID);
    EXPECT_EQ(rotated->time, 0.0);

    // A new picture size starts a segment of that size.
    m_clock.advance(1s);
    const std::optional<FrameRef> resized = store->append(frame(picture(80, 48), m_clock.now()));
    ASSERT_TRUE(resized);
    EXPECT_NE(resized->segmentID, rotated->segmentID);
    store->finishSegment();

    const std::optional<SegmentRecord> full = row(first);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->frameCount, 600);
    EXPECT_TRUE(full->encrypted);
    EXPECT_EQ(row(next->segmentID)->frameCount, 2);
    EXPECT_EQ(row(resized->segmentID)->width, 80);
    const CaptureCounters counters = m_metrics->counters();
    EXPECT_EQ(counters.framesEncoded, 604);
    EXPECT_EQ(counters.segmentsOpened, 4);
    EXPECT_GT(counters.encodeCPUNanos, 0u);
}

TEST_F(FrameStoreTest, AFinishedSegmentIsSealedAndHoldsAnHevcMovieAtTimescale600)
{
    const QString ffprobe = QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
    if (ffprobe.isEmpty())
        GTEST_SKIP() << "ffprobe is not installed";

    auto store = makeStore();
    constexpr int kFrames = 65;
    std::int64_t id = 0;
    for (int i = 0; i < kFrames; ++i) {
        // An odd size: the movie pads it, the row keeps it.
        const std::optional<FrameRef> ref = store->append(frame(picture(99, 67, i), m_clock.now()));
        ASSERT_TRUE(ref);
        id = ref->segmentID;
        m_clock.advance(i % 2 ? 1s : 1500ms);
    }
    const std::optional<SegmentRecord> open = row(id);
    ASSERT_TRUE(open);
    EXPECT_FALSE(open->endedAt);
    store->finishSegment();

    const std::optional<SegmentRecord> segment = row(id);
    ASSERT_TRUE(segment);
    EXPECT_TRUE(segment->encrypted);
    EXPECT_EQ(segment->endedAt, m_clock.now());
    EXPECT_EQ(segment->frameCount, kFrames);
    EXPECT_EQ(segment->width, 99);
    EXPECT_EQ(segment->height, 67);
    EXPECT_EQ(segment->path, QDir(segmentsFolder()).filePath(QStringLiteral("%1.mov.enc").arg(id)));
    EXPECT_EQ(segment->bytes, QFileInfo(segment->path).size());
    EXPECT_FALSE(QFile::exists(QDir(segmentsFolder()).filePath(QStringLiteral("%1.mov").arg(id))));
    QFile sealed(segment->path);
    ASSERT_TRUE(sealed.open(QIODevice::ReadOnly));
    EXPECT_EQ(sealed.read(10), QByteArray("TAVRIKSEG1"));
    EXPECT_EQ(QFileInfo(segment->path).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);

    const QString movie = decryptedCopy(*segment);
    ASSERT_FALSE(movie.isEmpty());
    QProcess probe;
    probe.start(ffprobe,
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"), QStringLiteral("v:0"),
                 QStringLiteral("-show_entries"),
                 QStringLiteral("stream=codec_name,codec_tag_string,time_base,width,height:"
                                "packet=pts,flags"),
                 QStringLiteral("-of"), QStringLiteral("json"), movie});
    ASSERT_TRUE(probe.waitForFinished(60'000));
    ASSERT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
    const QJsonObject report = QJsonDocument::fromJson(probe.readAllStandardOutput()).object();
    const QJsonObject stream = report[QStringLiteral("streams")].toArray().at(0).toObject();
    EXPECT_EQ(stream[QStringLiteral("codec_name")].toString(), QStringLiteral("hevc"));
    EXPECT_EQ(stream[QStringLiteral("codec_tag_string")].toString(), QStringLiteral("hvc1"));
    EXPECT_EQ(stream[QStringLiteral("time_base")].toString(), QStringLiteral("1/600"));
    EXPECT_EQ(stream[QStringLiteral("width")].toInt(), 100);
    EXPECT_EQ(stream[QStringLiteral("height")].toInt(), 68);

    const QJsonArray packets = report[QStringLiteral("packets")].toArray();
    ASSERT_EQ(packets.size(), kFrames) << "every frame, the last one too";
    int sinceKey = 0;
    int keyFrames = 0;
    std::int64_t expectedPts = 0;
    for (int i = 0; i < packets.size(); ++i) {
        SCOPED_TRACE(i);
        const QJsonObject packet = packets.at(i).toObject();
        EXPECT_EQ(packet[QStringLiteral("pts")].toInteger(), expectedPts);
        expectedPts += i % 2 ? 600 : 900;
        if (packet[QStringLiteral("flags")].toString().startsWith(u'K')) {
            ++keyFrames;
            sinceKey = 0;
        } else {
            ++sinceKey;
        }
        EXPECT_LT(sinceKey, 30) << "at most 30 frames from one key frame to the next";
    }
    EXPECT_GE(keyFrames, 3);
    ASSERT_TRUE(packets.at(0).toObject()[QStringLiteral("flags")].toString().startsWith(u'K'));

    // Fragments every 10 s of media time: about 82 s of frames.
    QFile plain(movie);
    ASSERT_TRUE(plain.open(QIODevice::ReadOnly));
    EXPECT_GE(plain.readAll().count("moof"), 8);
}

TEST_F(FrameStoreTest, ASecondDisplaysStoreLeavesTheMainSegmentOpen)
{
    FrameStores stores(segmentsFolder(), m_database, m_metrics, cipher(), FrameStore::Options{&m_clock, {}});
    const std::optional<FrameRef> main1 = stores.main().append(frame(picture(64, 48), m_clock.now()));
    ASSERT_TRUE(main1);
    m_clock.advance(1s);

    const std::optional<FrameRef> other = stores.store(7).append(frame(picture(32, 32), m_clock.now(), 7));
    ASSERT_TRUE(other);
    EXPECT_NE(other->segmentID, main1->segmentID);
    EXPECT_EQ(&stores.store(7), &stores.store(7));
    EXPECT_EQ(row(other->segmentID)->displayID, 7);
    EXPECT_FALSE(row(main1->segmentID)->endedAt) << "the main segment is still live";

    const std::optional<FrameRef> main2 = stores.main().append(frame(picture(64, 48, 1), m_clock.now()));
    ASSERT_TRUE(main2);
    EXPECT_EQ(main2->segmentID, main1->segmentID);
    EXPECT_EQ(main2->time, 1.0);

    // Pausing or quitting finishes every display's segment.
    stores.finishAll();
    EXPECT_TRUE(row(main1->segmentID)->encrypted);
    EXPECT_TRUE(row(other->segmentID)->encrypted);
    EXPECT_EQ(row(main1->segmentID)->frameCount, 2);
}

TEST_F(FrameStoreTest, DestroyingAStoreSealsItsOpenSegment)
{
    auto store = makeStore();
    const std::optional<FrameRef> ref = store->append(frame(picture(64, 48), m_clock.now()));
    ASSERT_TRUE(ref);
    store.reset();
    const std::optional<SegmentRecord> segment = row(ref->segmentID);
    ASSERT_TRUE(segment);
    EXPECT_TRUE(segment->encrypted);
    EXPECT_TRUE(SegmentCipher::isEncryptedFile(segment->path));
}

// "Delete last hour" takes the segment being written, row and file: the store
// must not go on adding frames to it, nor seal it at quit.
TEST_F(FrameStoreTest, DeletingTheOpenSegmentsTimeLetsItGoAndTheNextFrameStartsAnother)
{
    FrameStores stores(segmentsFolder(), m_database, m_metrics, cipher(), FrameStore::Options{&m_clock, {}});
    const std::optional<FrameRef> first = stores.main().append(frame(picture(64, 48), m_clock.now()));
    ASSERT_TRUE(first);
    const QString path = row(first->segmentID)->path;
    m_clock.advance(1s);

    RetentionManager retention(*m_database, 30, [&stores] { stores.dropDeleted(); }, m_clock);
    EXPECT_EQ(retention.deleteLast(1.0, m_clock.now()).segments, 1);
    EXPECT_FALSE(row(first->segmentID));

    m_clock.advance(1s);
    const std::optional<FrameRef> next = stores.main().append(frame(picture(64, 48, 1), m_clock.now()));
    ASSERT_TRUE(next);
    EXPECT_NE(next->segmentID, first->segmentID);
    stores.finishAll();
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_FALSE(QFileInfo::exists(SegmentCipher::sealedPath(path)));
    EXPECT_TRUE(row(next->segmentID)->encrypted);
    EXPECT_EQ(row(next->segmentID)->frameCount, 1);
}

// Finishing a segment whose row a deletion took (before the store heard of
// it) leaves none of its pictures behind, plain or sealed.
TEST_F(FrameStoreTest, AFinishedSegmentWhoseRowWasDeletedIsRemovedNotSealed)
{
    auto store = makeStore();
    const std::optional<FrameRef> ref = store->append(frame(picture(64, 48), m_clock.now()));
    ASSERT_TRUE(ref);
    const QString path = row(ref->segmentID)->path;
    m_database->retention().deleteRange(m_clock.now().addSecs(-60), m_clock.now().addSecs(60));

    store->finishSegment();
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_FALSE(QFileInfo::exists(SegmentCipher::sealedPath(path)));
    EXPECT_EQ(store->sealSegments(), 0);
}

TEST_F(FrameStoreTest, ASegmentThatCannotBeOpenedIsCountedAndRetriedWithTheNextFrame)
{
    const QString blocked = m_dir.filePath(QStringLiteral("blocked"));
    QFile file(blocked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)); // a file where the folder should be
    file.close();
    FrameStore store(blocked, m_database, m_metrics, cipher(), 0, FrameStore::Options{&m_clock, {}});

    EXPECT_FALSE(store.append(frame(picture(64, 48), m_clock.now())));
    EXPECT_EQ(m_metrics->counters().writeErrors, 1);
    EXPECT_EQ(m_metrics->counters().segmentsOpened, 0);

    ASSERT_TRUE(QFile::remove(blocked));
    EXPECT_TRUE(store.append(frame(picture(64, 48), m_clock.now())));
    EXPECT_EQ(m_metrics->counters().segmentsOpened, 1);
}

TEST_F(FrameStoreTest, TheSealPassSealsWhatAnEarlierRunLeftPlain)
{
    const SegmentCipher sealer = cipher();
    const QDateTime start = m_clock.now();
    auto finishedRow = [&](const QByteArray& content) {
        const std::int64_t id = m_database->segments().insertSegment(start, 64, 48, 0);
        const QString path = m_database->segments().segment(id)->path;
        if (!content.isNull()) {
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        m_database->segments().finishSegment(id, start.addSecs(5), 5, content.size());
        return std::make_pair(id, path);
    };

    const auto [plainID, plainPath] = finishedRow("plain movie bytes");
    const auto [goneID, gonePath] = finishedRow(QByteArray());
    const auto [magicID, magicPath] = finishedRow(QByteArray());
    {
        QFile file(magicPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(sealer.seal("already sealed", magicID));
    }
    // Sealed, but the run stopped before the row said so.
    const auto [unrecordedID, unrecordedPath] = finishedRow(QByteArray());
    {
        QFile file(SegmentCipher::sealedPath(unrecordedPath));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(sealer.seal("sealed under .enc", unrecordedID));
    }

    auto store = makeStore();
    EXPECT_EQ(store->sealSegments(), 1);

    const SegmentRecord plain = *row(plainID);
    EXPECT_TRUE(plain.encrypted);
    EXPECT_EQ(plain.path, SegmentCipher::sealedPath(plainPath));
    QFile sealedFile(plain.path);
    ASSERT_TRUE(sealedFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(sealer.open(sealedFile.readAll(), plainID), QByteArray("plain movie bytes"));

    EXPECT_FALSE(row(goneID)->encrypted) << "a row without its file stays unsealed";
    EXPECT_TRUE(row(magicID)->encrypted);
    EXPECT_EQ(row(magicID)->path, magicPath) << "sealed in place is recorded, not sealed again";
    EXPECT_EQ(row(unrecordedID)->path, SegmentCipher::sealedPath(unrecordedPath));
    EXPECT_TRUE(row(unrecordedID)->encrypted);

    EXPECT_EQ(store->sealSegments(), 0) << "nothing left to seal";
}

TEST_F(FrameStoreTest, TheSealPassSealsOnlyFilesOfItsOwnFolderFoundByName)
{
    const SegmentCipher sealer = cipher();
    const QDateTime start = m_clock.now();
    const auto writeFile = [](const QString& path, const QByteArray& content) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(content), content.size());
    };
    const auto readFile = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const auto setPath = [&](std::int64_t id, const QString& path) {
        m_database->write(
            [&](Connection& connection) { connection.prepare("UPDATE segment SET path = ?1 WHERE id = ?2").bindAll(path, id).step(); });
    };
    const auto finishedRow = [&](const QString& path) {
        const std::int64_t id = m_database->segments().insertSegment(start, 64, 48, 0);
        m_database->segments().finishSegment(id, start.addSecs(5), 5, 0);
        setPath(id, path);
        return id;
    };

    const QString outside = folder() + QStringLiteral("/elsewhere.mov");
    writeFile(outside, "not ours to seal");
    const std::vector<std::pair<const char*, QString>> refused{
        {"a file outside the folder", outside},
        {"a path ending in ..", segmentsFolder() + QStringLiteral("/..")},
        {"an empty path", QString()},
    };
    std::vector<std::int64_t> refusedIDs;
    for (const auto& [what, path] : refused)
        refusedIDs.push_back(finishedRow(path));

    // Restored from another machine: the row names that machine's folder, the
    // file is in ours.
    const std::int64_t restoredID = finishedRow(QString());
    const QString ours = segmentsFolder() + QStringLiteral("/%1.mov").arg(restoredID);
    writeFile(ours, "restored movie bytes");
    setPath(restoredID, QStringLiteral("/home/someone-else/.local/share/Tavrik/segments/%1.mov").arg(restoredID));

    EXPECT_EQ(makeStore()->sealSegments(), 1);

    for (std::size_t i = 0; i < refused.size(); ++i) {
        SCOPED_TRACE(refused[i].first);
        const SegmentRecord segment = *row(refusedIDs[i]);
        EXPECT_FALSE(segment.encrypted);
        EXPECT_EQ(segment.path, refused[i].second);
    }
    EXPECT_EQ(readFile(outside), QByteArray("not ours to seal"));
    EXPECT_FALSE(QFileInfo::exists(SegmentCipher::sealedPath(outside)));

    const SegmentRecord restored = *row(restoredID);
    EXPECT_TRUE(restored.encrypted);
    EXPECT_EQ(restored.path, SegmentCipher::sealedPath(ours));
    EXPECT_FALSE(QFileInfo::exists(ours));
    EXPECT_EQ(sealer.open(readFile(restored.path), restoredID), QByteArray("restored movie bytes"));
}

TEST_F(FrameStoreTest, AKilledRunIsRepairedSealedAndReadableAtTheNextStart)
{
    const QString database = m_dir.filePath(QStringLiteral("tavrik.sqlite"));
    QProcess child;
    child.start(QStringLiteral(TAVRIK_FRAME_STORE_CHILD), {database, segmentsFolder(), QStringLiteral("36")});
    ASSERT_TRUE(child.waitForStarted());
    QByteArray said;
    while (!said.contains('\n') && child.waitForReadyRead(60'000))
        said += child.readAllStandardOutput();
    ASSERT_TRUE(said.startsWith("ready ")) << said.toStdString() << child.readAllStandardError().toStdString();
    const std::int64_t id = said.mid(6).trimmed().toLongLong();
    child.kill(); // SIGKILL: nothing is finished, flushed or sealed
    ASSERT_TRUE(child.waitForFinished());
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

    const SegmentRecord left = *row(id);
    EXPECT_FALSE(left.endedAt);
    EXPECT_FALSE(left.encrypted);
    EXPECT_TRUE(QFile::exists(left.path));

    // The next start: the set repairs the rows before its stores open anything.
    FrameStores stores(segmentsFolder(), m_database, m_metrics, SegmentCipher(SecureBytes(SegmentCipher::kKeySize)),
                       FrameStore::Options{&m_clock, {}});
    const SegmentRecord repaired = *row(id);
    ASSERT_TRUE(repaired.endedAt);
    EXPECT_EQ(repaired.frameCount, 36);
    EXPECT_EQ(*repaired.endedAt, left.startedAt.addSecs(35)) << "the last capture row's time";
    EXPECT_EQ(repaired.bytes, QFileInfo(left.path).size());

    EXPECT_EQ(stores.sealSegments(), 1);
    const SegmentRecord sealed = *row(id);
    EXPECT_TRUE(sealed.encrypted);
    EXPECT_TRUE(SegmentCipher::isEncryptedFile(sealed.path));
    EXPECT_FALSE(QFile::exists(left.path));

    // What the killed run had written in whole fragments plays.
    FrameReader reader(m_database, SegmentCipher(SecureBytes(SegmentCipher::kKeySize)));
    const std::optional<QImage> first = reader.image(FrameRef{id, 0.0});
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size(), QSize(320, 240));
    EXPECT_TRUE(reader.image(FrameRef{id, 15.0}));

    // And the store opens a new segment as usual.
    const std::optional<FrameRef> ref = stores.main().append(frame(picture(64, 48), m_clock.now()));
    ASSERT_TRUE(ref);
    EXPECT_GT(ref->segmentID, id);
    EXPECT_EQ(ref->time, 0.0);
    EXPECT_FALSE(row(ref->segmentID)->endedAt);
}

} // namespace
} // namespace tavrik
