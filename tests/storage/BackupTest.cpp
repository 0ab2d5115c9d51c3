#include "storage/Backup.h"

#include "database/CaptureStore.h"
#include "database/Database.h"
#include "database/DatabaseError.h"
#include "storage/StorageTestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <variant>

using namespace tavrik;
using namespace tavrik::test;

namespace {

// Lowered for the many small archives below; the round trip uses the real count.
constexpr Backup::KeyDerivation kFast{1000};
const QString kPassphrase = QStringLiteral("correct horse battery staple");

CaptureRecord capture(const QString& text, int minute)
{
    CaptureRecord record;
    record.capturedAt = QDateTime(QDate(2025, 3, 10), QTime(12, minute), Qt::UTC);
    record.bundleID = QStringLiteral("org.mozilla.firefox");
    record.appName = QStringLiteral("Firefox");
    record.windowTitle = QStringLiteral("Window");
    record.source = TextSource::accessibility;
    record.text = text;
    return record;
}

// A populated data folder with its store open, as while the application runs.
class BackupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        StoragePaths::createDirectories(m_paths.root());
        m_database = std::make_unique<Database>(m_paths.database(), m_databaseKey);
        m_database->captures().insertCapture(
            {capture(QStringLiteral("first"), 1), capture(QStringLiteral("second"), 2), capture(QStringLiteral("third"), 3)});

        m_segment = randomBytes(5 * 1024 * 1024 + 17); // crosses the 4 MiB piece size
        writeFile(m_paths.segments() + QStringLiteral("/1.mov.enc"), m_segment);
        writeFile(m_paths.segments() + QStringLiteral("/.hidden"), "hidden");
        writeFile(m_paths.segments() + QStringLiteral("/sub/inner.mov.enc"), "nested");
        writeFile(m_dir.filePath(QStringLiteral("outside.txt")), "private");
        QFile::link(m_dir.filePath(QStringLiteral("outside.txt")), m_paths.segments() + QStringLiteral("/link.mov.enc"));
        writeFile(m_paths.meetings() + QStringLiteral("/1.m4a.enc"), "audio");
        writeFile(m_paths.apiConfig(), "{}");
        writeFile(m_paths.lockFile(), "1\n");
        writeFile(m_paths.models() + QStringLiteral("/model.bin"), "model");
    }

    QString path(const QString& name) const { return m_dir.filePath(name); }

    Backup::Summary writeArchive(const QString& destination, const Backup::KeyDerivation& derivation = kFast,
                                 const QString& passphrase = kPassphrase)
    {
        return Backup::write(destination, m_paths, passphrase, m_databaseKey, m_segmentKey, derivation);
    }

    QTemporaryDir m_dir;
    StoragePaths m_paths{m_dir.filePath(QStringLiteral("data"))};
    SecureBytes m_databaseKey = keyOf(1);
    SecureBytes m_segmentKey = keyOf(2);
    std::unique_ptr<Database> m_database;
    QByteArray m_segment;
};

std::int64_t captureCount(Database& database)
{
    return database.read([](Connection& reader) { return *reader.queryValue<std::int64_t>("SELECT count(*) FROM capture"); });
}

} // namespace

TEST_F(BackupTest, RoundTripKeepsEveryFileAndTheStoreWithTheRealKeyDerivation)
{
    ASSERT_GT(QFileInfo(m_paths.database() + QStringLiteral("-wal")).size(), 0)
        << "the rows should still sit in the write-ahead log, which a raw copy of the file would miss";
    const QString archive = path(QStringLiteral("memory.tavrikbackup"));
    writeFile(archive, "an older file of that name");

    const Backup::Summary summary = writeArchive(archive, {});

    EXPECT_EQ(modeOf(archive), 0600);
    EXPECT_EQ(treeOf(m_dir.path()).filter(QStringLiteral(".partial")), QStringList());
    EXPECT_EQ(treeOf(m_paths.root()).filter(QStringLiteral("snapshot")), QStringList());

    // The bytes, read with the independent codec.
    const QByteArray bytes = readFile(archive);
    ASSERT_TRUE(bytes.startsWith("TAVRIKBK1"));
    const ParsedArchive parsed = parseArchive(bytes);
    QList<QByteArray> names;
    for (const ArchiveEntry& entry : parsed.entries)
        names.append(entry.name);
    EXPECT_EQ(names, (QList<QByteArray>{"manifest.json", "tavrik.sqlite", "segments/.hidden", "segments/1.mov.enc", "meetings/1.m4a.enc"}));
    const QByteArray key = pbkdf2(kPassphrase.toUtf8(), parsed.salt, Backup::kIterations);
    const std::optional<QByteArray> manifest = openBox(key, "manifest.json", parsed.entries[0].box);
    ASSERT_TRUE(manifest);
    EXPECT_TRUE(manifest->startsWith("{\"version\":1,\"createdAt\":\"")) << manifest->toStdString();
    EXPECT_TRUE(manifest->contains("\",\"databaseKey\":\"" + bytesOf(m_databaseKey).toBase64() + "\",\"segmentKey\":\""
                                   + bytesOf(m_segmentKey).toBase64()
                                   + "\",\"files\":[\"tavrik.sqlite\",\"segments/.hidden\",\"segments/1.mov.enc\","
                                     "\"meetings/1.m4a.enc\"]}"))
        << "key order and forms";
    EXPECT_EQ(openBox(key, "segments/1.mov.enc", parsed.entries[3].box), m_segment);
    EXPECT_FALSE(openBox(key, "segments/1.mov.enc", parsed.entries[2].box)) << "the name is authenticated";

    const StoragePaths target(path(QStringLiteral("restored")));
    const Backup::Manifest read = Backup::extract(archive, kPassphrase, target);
    EXPECT_EQ(read.version, 1);
    EXPECT_EQ(read.databaseKey, m_databaseKey);
    EXPECT_EQ(read.segmentKey, m_segmentKey);
    EXPECT_EQ(read.files.size(), 4);
    EXPECT_EQ(treeOf(target.root()),
              (QStringList{"meetings/", "meetings/1.m4a.enc", "recordings/", "segments/", "segments/.hidden", "segments/1.mov.enc",
                           "tavrik.sqlite"}));
    EXPECT_EQ(readFile(target.segments() + QStringLiteral("/1.mov.enc")), m_segment);
    EXPECT_EQ(readFile(target.meetings() + QStringLiteral("/1.m4a.enc")), "audio");
    EXPECT_EQ(modeOf(target.database()), 0600);

    EXPECT_EQ(summary.files, 4);
    EXPECT_EQ(summary.bytes, QFileInfo(target.database()).size() + m_segment.size() + qsizetype(sizeof "hidden" - 1) + 5);

    Database restored(target.database(), m_databaseKey);
    EXPECT_EQ(captureCount(restored), 3);
}

TEST_F(BackupTest, EveryArchiveHasItsOwnSaltAndNonces)
{
    writeArchive(path(QStringLiteral("a.tavrikbackup")));
    writeArchive(path(QStringLiteral("b.tavrikbackup")));
    const ParsedArchive a = parseArchive(readFile(path(QStringLiteral("a.tavrikbackup"))));
    const ParsedArchive b = parseArchive(readFile(path(QStringLiteral("b.tavrikbackup"))));
    EXPECT_NE(a.salt, b.salt);
    ASSERT_EQ(a.entries.size(), b.entries.size());
    for (std::size_t i = 1; i < a.entries.size(); ++i) {
        EXPECT_EQ(a.entries[i].name, b.entries[i].name);
        EXPECT_NE(a.entries[i].box.left(12), b.entries[i].box.left(12));
    }
}

TEST_F(BackupTest, AFailedWriteLeavesNoArchiveAndNoSnapshot)
{
    const QString archive = path(QStringLiteral("memory.tavrikbackup"));
    EXPECT_THROW(Backup::write(archive, m_paths, kPassphrase, keyOf(99), m_segmentKey, kFast), DatabaseError);
    EXPECT_FALSE(QFileInfo::exists(archive));
    EXPECT_EQ(treeOf(m_dir.path()).filter(QStringLiteral(".partial")), QStringList());
    EXPECT_EQ(treeOf(m_paths.root()).filter(QStringLiteral("snapshot")), QStringList());
}

TEST_F(BackupTest, AnEmptyFolderGivesTheManifestOnly)
{
    const StoragePaths empty(path(QStringLiteral("empty")));
    StoragePaths::createDirectories(empty.root());
    const QString archive = path(QStringLiteral("empty.tavrikbackup"));
    const Backup::Summary summary = Backup::write(archive, empty, QString(), m_databaseKey, m_segmentKey, kFast);
    EXPECT_EQ(summary, (Backup::Summary{0, 0}));
    EXPECT_EQ(parseArchive(readFile(archive)).entries.size(), 1u);
    EXPECT_EQ(Backup::extract(archive, QString(), StoragePaths(path(QStringLiteral("out"))), kFast).files, QStringList());
}

// Each file is unpacked under a temporary name beside its own; a name that takes
// all the bytes a file name may have must still restore.
TEST_F(BackupTest, FilesWithTheLongestNamesRestore)
{
    QString faces;
    for (int i = 0; i < 63; ++i)
        faces += QStringLiteral("\U0001F642");
    // 255 bytes each: one byte, two and four per character.
    const QStringList names = {QString(255, u'a'), QString(125, u'\u00e9') + QStringLiteral(".enc"), faces + QStringLiteral("xyz")};
    for (const QString& name : names)
        writeFile(m_paths.meetings() + u'/' + name, "long");
    const QString archive = path(QStringLiteral("long.tavrikbackup"));
    writeArchive(archive);

    const StoragePaths target(path(QStringLiteral("restored")));
    const Backup::Manifest manifest = Backup::extract(archive, kPassphrase, target, kFast);
    for (const QString& name : names) {
        SCOPED_TRACE(QFile::encodeName(name).size());
        EXPECT_TRUE(manifest.files.contains(QStringLiteral("meetings/") + name));
        EXPECT_EQ(readFile(target.meetings() + u'/' + name), "long");
    }
}

namespace {

struct Decoding {};
struct Success {};
using Outcome = std::variant<Backup::Failure::Case, Decoding, Success>;

struct BadArchive {
    const char* name;
    std::function<QByteArray(const QByteArray& valid, const ParsedArchive& parsed)> bytes;
    Outcome expected;
    QString passphrase = kPassphrase;
    // A file whose entry was cut or did not verify: it must not appear at all.
    const char* absent = nullptr;
};

QByteArray cut(const QByteArray& bytes, qsizetype size)
{
    return bytes.left(size);
}

QByteArray crafted(const QStringList& manifestFiles, const QList<QByteArray>& entries, int version = 1)
{
    ArchiveBuilder builder(kPassphrase.toUtf8(), kFast.iterations);
    builder.entry("manifest.json", manifestJson(manifestFiles, bytesOf(keyOf(1)), bytesOf(keyOf(2)), version));
    for (const QByteArray& name : entries)
        builder.entry(name, "content of " + name);
    return builder.bytes();
}

} // namespace

TEST_F(BackupTest, BadArchivesAreRefusedWithoutWritingOutsideTheTarget)
{
    using Case = Backup::Failure::Case;
    const QString validPath = path(QStringLiteral("valid.tavrikbackup"));
    writeArchive(validPath);
    const QByteArray valid = readFile(validPath);
    const ParsedArchive parsed = parseArchive(valid);
    ASSERT_EQ(parsed.entries.size(), 5u);
    const qsizetype last = parsed.entries.back().offset;

    const BadArchive cases[] = {
        {"short file", [](auto&, auto&) { return QByteArray("TAVRIKBK1") + QByteArray(15, 'x'); }, Case::notABackup},
        {"wrong magic", [](auto& v, auto&) { return QByteArray("TAVRIKBK2") + v.mid(9); }, Case::notABackup},
        {"wrong passphrase", [](auto& v, auto&) { return v; }, Case::wrongPassphrase, QStringLiteral("wrong")},
        {"cut inside an entry's name", [&](auto& v, auto&) { return cut(v, last + 6); }, Case::corrupt, kPassphrase, "meetings/1.m4a.enc"},
        {"cut inside the last box", [](auto& v, auto&) { return cut(v, v.size() - 5); }, Case::corrupt, kPassphrase, "meetings/1.m4a.enc"},
        {"cut at an entry boundary", [&](auto& v, auto&) { return cut(v, last); }, Case::corrupt, kPassphrase, "meetings/1.m4a.enc"},
        {"cut two bytes into an entry", [&](auto& v, auto&) { return cut(v, last + 2); }, Case::corrupt, kPassphrase, "meetings/1.m4a.enc"},
        {"stray bytes after the end", [](auto& v, auto&) { return v + "ab"; }, Case::corrupt},
        {"tampered box",
         [](auto& v, auto& p) {
             QByteArray bytes = v;
             const ArchiveEntry& segment = p.entries[3];
             bytes[segment.offset + 12 + segment.name.size() + 100] ^= 0x01;
             return bytes;
         },
         Case::wrongPassphrase, kPassphrase, "segments/1.mov.enc"},
        {"dot-dot name", [](auto&, auto&) { return crafted({"segments/../escape"}, {"segments/../escape"}); }, Case::corrupt},
        {"dot-dot inside a name", [](auto&, auto&) { return crafted({"segments/a..b.mov"}, {"segments/a..b.mov"}); }, Case::corrupt},
        {"absolute name", [&](auto&, auto&) { return crafted({path("escape")}, {path("escape").toUtf8()}); }, Case::corrupt},
        {"backslash in a name", [](auto&, auto&) { return crafted({"meetings/a\\b"}, {"meetings/a\\b"}); }, Case::corrupt},
        {"name outside the layout", [](auto&, auto&) { return crafted({"api.json"}, {"api.json"}); }, Case::corrupt},
        {"name not in the manifest",
         [](auto&, auto&) {
             return crafted({"segments/a"}, {"segments/a", "segments/b"});
         },
         Case::corrupt},
        {"duplicate entry",
         [](auto&, auto&) {
             return crafted({"segments/a"}, {"segments/a", "segments/a"});
         },
         Case::corrupt},
        {"duplicate in the manifest",
         [](auto&, auto&) {
             return crafted({"segments/a", "segments/a"}, {"segments/a"});
         },
         Case::corrupt},
        {"manifest not first",
         [](auto&, auto&) {
             ArchiveBuilder builder(kPassphrase.toUtf8(), kFast.iterations);
             builder.entry("segments/a", "x").entry("manifest.json", manifestJson({}, bytesOf(keyOf(1)), bytesOf(keyOf(2))));
             return builder.bytes();
         },
         Case::corrupt},
        {"manifest that is not JSON",
         [](auto&, auto&) {
             ArchiveBuilder builder(kPassphrase.toUtf8(), kFast.iterations);
             return builder.entry("manifest.json", "{not json").bytes();
         },
         Decoding{}},
        {"other version, escaped slashes, other key order",
         [](auto&, auto&) {
             ArchiveBuilder builder(kPassphrase.toUtf8(), kFast.iterations);
             builder.entry("manifest.json",
                           "{\"files\":[\"segments\\/a\"],\"segmentKey\":\"" + bytesOf(keyOf(2)).toBase64() + "\",\"databaseKey\":\""
                               + bytesOf(keyOf(1)).toBase64() + "\",\"createdAt\":\"2025-03-14T09:26:53Z\",\"version\":2}");
             return builder.entry("segments/a", "x").bytes();
         },
         Success{}},
    };

    int index = 0;
    for (const BadArchive& bad : cases) {
        SCOPED_TRACE(bad.name);
        const QString archive = path(QStringLiteral("bad-%1.tavrikbackup").arg(index));
        const StoragePaths target(path(QStringLiteral("target-%1/inner").arg(index++)));
        writeFile(archive, bad.bytes(valid, parsed));

        Outcome outcome = Success{};
        try {
            Backup::extract(archive, bad.passphrase, target, kFast);
        } catch (const Backup::Failure& failure) {
            outcome = failure.kind();
        } catch (const Backup::DecodingError&) {
            outcome = Decoding{};
        }
        EXPECT_EQ(outcome.index(), bad.expected.index());
        if (const auto* expected = std::get_if<Backup::Failure::Case>(&bad.expected)) {
            const auto* got = std::get_if<Backup::Failure::Case>(&outcome);
            EXPECT_TRUE(got && *got == *expected) << "got " << (got ? int(*got) : -1);
        }
        EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("escape"))));
        EXPECT_FALSE(QFileInfo::exists(target.root() + QStringLiteral("/escape")));
        if (QFileInfo::exists(target.root())) {
            const QStringList tree = treeOf(target.root());
            EXPECT_EQ(tree.filter(QStringLiteral(".partial")), QStringList());
            if (bad.absent) {
                EXPECT_FALSE(tree.contains(QString::fromLatin1(bad.absent)));
            }
        }
    }
    // The passphrase is taken byte for byte: no Unicode normalisation.
    const QString precomposed = QStringLiteral("caf\u00e9");
    const QString decomposed = QStringLiteral("cafe\u0301");
    const QString archive = path(QStringLiteral("accent.tavrikbackup"));
    writeArchive(archive, kFast, precomposed);
    try {
        Backup::extract(archive, decomposed, StoragePaths(path(QStringLiteral("accent"))), kFast);
        ADD_FAILURE() << "a decomposed passphrase opened the archive";
    } catch (const Backup::Failure& failure) {
        EXPECT_EQ(failure.kind(), Backup::Failure::wrongPassphrase);
    }
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("accent")))) << "the manifest is the first box, so nothing is created";
}
