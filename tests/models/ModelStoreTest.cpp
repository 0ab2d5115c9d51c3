#include "models/ModelStore.h"
#include "models/ModelDownload.h"

#include "common/Clock.h"
#include "common/MainThread.h"
#include "support/HttpsTestServer.h"
#include "support/XvfbSession.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>

#include <sys/stat.h>

namespace tavrik {

void PrintTo(const ModelStore::Status& status, std::ostream* out)
{
    *out << "state " << int(status.state) << " " << status.received << "/" << status.total << " \"" << status.message.toStdString() << "\"";
}

namespace {

using Kind = ModelPackage::Kind;
using Status = ModelStore::Status;
using State = Status::State;

// Published SHA-256 test vectors.
const QByteArray kAbc = "abc";
const QString kAbcDigest = QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
const QByteArray kFox = "The quick brown fox jumps over the lazy dog";
const QString kFoxDigest = QStringLiteral("d7a8fbb307d7809469ca9abcb0082e4f8d5651e46d3cdb762d02d0bf37c9e592");

const QString kChecksumMessage = QStringLiteral("The file's checksum does not match; it was not installed.");

ModelPackage makePackage(const QString& id, Kind kind, const QString& fileName, const QByteArray& content, const QString& sha256)
{
    ModelPackage package;
    package.id = id;
    package.kind = kind;
    package.fileName = fileName;
    package.bytes = content.size();
    package.sha256 = sha256;
    return package;
}

void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(content), content.size());
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList partFiles(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden);
}

class ModelStoreTest : public ::testing::Test {
protected:
    ModelStoreTest()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        m_chat = makePackage(QStringLiteral("test-chat"), Kind::chat, QStringLiteral("chat.gguf"), kAbc, kAbcDigest);
        m_embedding = makePackage(QStringLiteral("test-embedding"), Kind::embedding, QStringLiteral("embedding.gguf"), kFox, kFoxDigest);
        m_folder = m_root.filePath(QStringLiteral("data/models"));
    }

    std::unique_ptr<ModelStore> makeStore(ModelStore::Options options = {})
    {
        options.catalogue = {m_chat, m_embedding};
        options.clock = &m_clock;
        options.releaseEngine = [this](Kind kind) {
            m_released.push_back(kind);
            m_fileAtRelease = QFileInfo::exists(m_folder + QStringLiteral("/chat.gguf"));
        };
        return std::make_unique<ModelStore>(std::move(options));
    }

    QString source(const QString& name, const QByteArray& content)
    {
        const QString path = m_root.filePath(name);
        writeFile(path, content);
        return path;
    }

    // Waits for the worker's answer, which the main thread's event loop delivers.
    static bool settles(ModelStore& store, const ModelPackage& package)
    {
        return test::waitUntil([&] {
            const State state = store.status(package).state;
            return state != State::downloading && state != State::verifying;
        });
    }

    QString placed(const ModelPackage& package) const { return m_folder + u'/' + package.fileName; }

    QTemporaryDir m_root;
    ManualClock m_clock;
    ModelPackage m_chat;
    ModelPackage m_embedding;
    QString m_folder;
    std::vector<Kind> m_released;
    bool m_fileAtRelease = false;
};

TEST_F(ModelStoreTest, PrepareMakesAPrivateFolderAndDeletesOnlyLeftoverPartFiles)
{
    auto store = makeStore();
    store->prepare(m_folder);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(m_folder).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);

    writeFile(m_folder + QStringLiteral("/chat.gguf.part"), "ab");
    writeFile(m_folder + QStringLiteral("/.hidden.part"), "ab");
    writeFile(m_folder + QStringLiteral("/notes.partial"), "ab");
    writeFile(m_folder + QStringLiteral("/chat.part.gguf"), "ab");
    ASSERT_TRUE(QFile::setPermissions(m_folder,
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                                          | QFileDevice::ExeGroup));
    auto restarted = makeStore();
    restarted->prepare(m_folder);
    EXPECT_TRUE(partFiles(m_folder).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(m_folder + QStringLiteral("/notes.partial")));
    EXPECT_TRUE(QFileInfo::exists(m_folder + QStringLiteral("/chat.part.gguf")));
    ASSERT_EQ(::stat(QFile::encodeName(m_folder).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    EXPECT_EQ(restarted->status(m_chat), Status::notInstalled());
}

// Size alone is not enough: a file that was never verified here does not count.
TEST_F(ModelStoreTest, AFileOfTheRightSizeThatWasNeverVerifiedIsNotInstalled)
{
    QDir().mkpath(m_folder);
    writeFile(placed(m_chat), kAbc);
    auto store = makeStore();
    store->prepare(m_folder);
    EXPECT_EQ(store->status(m_chat), Status::notInstalled());
    EXPECT_FALSE(store->installed(Kind::chat));
}

TEST_F(ModelStoreTest, AnImportedFileIsInstalledFoundByKindAndStaysInstalledAfterARestart)
{
    auto store = makeStore();
    store->prepare(m_folder);
    int attempts = 0;
    QObject::connect(store.get(), &ModelStore::installAttemptFinished, [&] { ++attempts; });
    const QString picked = source(QStringLiteral("picked.gguf"), kFox);

    store->importFile(picked, m_embedding);
    EXPECT_EQ(store->status(m_embedding), Status::verifying());
    ASSERT_TRUE(settles(*store, m_embedding));

    EXPECT_EQ(store->status(m_embedding), Status::installed());
    EXPECT_EQ(attempts, 1);
    EXPECT_EQ(readFile(placed(m_embedding)), kFox);
    EXPECT_EQ(readFile(picked), kFox) << "the user's file stays where it was";
    EXPECT_TRUE(partFiles(m_folder).isEmpty());
    const std::optional<InstalledModel> found = store->installed(Kind::embedding);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->package, m_embedding);
    EXPECT_EQ(found->path, placed(m_embedding));
    EXPECT_FALSE(store->installed(Kind::chat));
    EXPECT_EQ(store->installedPaths(), (QHash<QString, QString>{{m_embedding.id, placed(m_embedding)}}));

    auto restarted = makeStore();
    restarted->prepare(m_folder);
    EXPECT_EQ(restarted->status(m_embedding), Status::installed());
    EXPECT_TRUE(restarted->installed(Kind::embedding));
}

// Views redraw from the signal and ask installed() there: by then the answer
// must be the new one, since no second signal follows.
TEST_F(ModelStoreTest, InstalledGivesTheNewAnswerWhenTheStatusChangeIsAnnounced)
{
    auto store = makeStore();
    store->prepare(m_folder);
    struct Seen {
        State state;
        bool installed;
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> seen;
    QObject::connect(store.get(), &ModelStore::statusesChanged, [&] {
        seen.push_back({store->status(m_embedding).state, store->installed(Kind::embedding).has_value()});
    });
    const auto agrees = [&seen] {
        return std::ranges::all_of(seen, [](const Seen& one) { return one.installed == (one.state == State::installed); });
    };

    store->importFile(source(QStringLiteral("picked.gguf"), kFox), m_embedding);
    ASSERT_TRUE(settles(*store, m_embedding));
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), (Seen{State::installed, true}));
    EXPECT_TRUE(agrees());

    seen.clear();
    ASSERT_EQ(store->remove(m_embedding), std::nullopt);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), (Seen{State::notInstalled, false}));
    EXPECT_TRUE(agrees());
}

TEST_F(ModelStoreTest, APickedFileThatFailsACheckIsNeitherPlacedNorTouchedAndTheFailureStays)
{
    struct Case {
        const char* name;
        QByteArray content;
        bool exists;
        QString message;
    };
    const Case cases[] = {
        {"too long", "abcd", true, QStringLiteral("The file is 4 bytes, expected 3 bytes.")},
        {"too short", "ab", true, QStringLiteral("The file is 2 bytes, expected 3 bytes.")},
        {"missing", {}, false, QStringLiteral("The file is Zero KB, expected 3 bytes.")},
        {"same size, other bytes", "abd", true, kChecksumMessage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto store = makeStore();
        store->prepare(m_folder);
        const QString picked = c.exists ? source(QStringLiteral("picked.gguf"), c.content) : m_root.filePath(QStringLiteral("gone.gguf"));

        store->importFile(picked, m_chat);
        ASSERT_TRUE(settles(*store, m_chat));

        EXPECT_EQ(store->status(m_chat), Status::failed(c.message));
        EXPECT_FALSE(QFileInfo::exists(placed(m_chat)));
        EXPECT_TRUE(partFiles(m_folder).isEmpty());
        EXPECT_EQ(QFileInfo::exists(picked), c.exists);
        if (c.exists) {
            EXPECT_EQ(readFile(picked), c.content);
        }
        store->refresh();
        EXPECT_EQ(store->status(m_chat), Status::failed(c.message)) << "a refresh does not hide the failure";
        EXPECT_FALSE(store->installed(Kind::chat));
    }
}

TEST_F(ModelStoreTest, AFailedReinstallKeepsTheVerifiedFileInUseAndShowsTheFailure)
{
    auto store = makeStore();
    store->prepare(m_folder);
    store->importFile(source(QStringLiteral("good.gguf"), kAbc), m_chat);
    ASSERT_TRUE(settles(*store, m_chat));
    ASSERT_EQ(store->status(m_chat), Status::installed());

    store->importFile(source(QStringLiteral("bad.gguf"), "xyz"), m_chat);
    ASSERT_TRUE(settles(*store, m_chat));

    EXPECT_EQ(store->status(m_chat), Status::failed(kChecksumMessage));
    EXPECT_EQ(readFile(placed(m_chat)), kAbc);
    EXPECT_TRUE(store->installed(Kind::chat));
}

TEST_F(ModelStoreTest, AnEmptyOrMalformedExpectedDigestNeverVerifies)
{
    for (const QString& expected : {QString(), kAbcDigest.toUpper(), kAbcDigest.left(63), QString(64, u'0')}) {
        SCOPED_TRACE(expected.toStdString());
        m_chat.sha256 = expected;
        auto store = makeStore();
        store->prepare(m_folder);
        store->importFile(source(QStringLiteral("picked.gguf"), kAbc), m_chat);
        ASSERT_TRUE(settles(*store, m_chat));
        EXPECT_EQ(store->status(m_chat), Status::failed(kChecksumMessage));
        EXPECT_FALSE(QFileInfo::exists(placed(m_chat)));
    }

    // Nor does an index entry that agrees with an empty expected digest.
    m_chat.sha256.clear();
    writeFile(placed(m_chat), kAbc);
    const QFileInfo info(placed(m_chat));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(placed(m_chat)).constData(), &st), 0);
    const qint64 mtimeNs = qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    writeFile(m_folder + u'/' + QString::fromLatin1(ModelStore::kIndexFileName),
              QStringLiteral(R"({"files":{"chat.gguf":{"sha256":"","bytes":3,"mtimeNs":%1}}})").arg(mtimeNs).toUtf8());
    auto store = makeStore();
    store->prepare(m_folder);
    EXPECT_EQ(store->status(m_chat), Status::notInstalled());
    EXPECT_FALSE(store->installed(Kind::chat));
}

TEST_F(ModelStoreTest, AFileChangedOnDiskAfterItsInstallIsNoLongerInstalled)
{
    struct Case {
        const char* name;
        QByteArray content;
        bool keepTime; // a changed size is noticed whatever the time says
    };
    const Case cases[] = {
        {"same size, other bytes, new time", "xyz", false},
        {"longer, time put back", "abcd", true},
        {"replaced by the same bytes, new time", kAbc, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto store = makeStore();
        store->prepare(m_folder);
        store->remove(m_chat);
        store->importFile(source(QStringLiteral("picked.gguf"), kAbc), m_chat);
        ASSERT_TRUE(settles(*store, m_chat));
        ASSERT_EQ(store->status(m_chat), Status::installed());

        const QDateTime installedAt = QFileInfo(placed(m_chat)).fileTime(QFileDevice::FileModificationTime);
        writeFile(placed(m_chat), c.content);
        // File times can be coarser than two quick writes: set the time the
        // change would have left.
        QFile file(placed(m_chat));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(c.keepTime ? installedAt : installedAt.addSecs(1), QFileDevice::FileModificationTime));
        file.close();

        store->refresh();
        EXPECT_EQ(store->status(m_chat), Status::notInstalled());
        EXPECT_FALSE(store->installed(Kind::chat));
        auto restarted = makeStore();
        restarted->prepare(m_folder);
        EXPECT_EQ(restarted->status(m_chat), Status::notInstalled());
    }
}

TEST_F(ModelStoreTest, RemoveLetsTheEngineGoFirstAndIsIgnoredWhileBusy)
{
    auto store = makeStore();
    store->prepare(m_folder);
    store->importFile(source(QStringLiteral("picked.gguf"), kAbc), m_chat);
    // The worker's answer has not reached the main thread yet.
    store->remove(m_chat);
    EXPECT_TRUE(m_released.empty());
    ASSERT_TRUE(settles(*store, m_chat));
    ASSERT_EQ(store->status(m_chat), Status::installed());

    store->remove(m_chat);
    EXPECT_EQ(m_released, std::vector<Kind>{Kind::chat});
    EXPECT_TRUE(m_fileAtRelease) << "the engine is asked before the file goes";
    EXPECT_FALSE(QFileInfo::exists(placed(m_chat)));
    EXPECT_EQ(store->status(m_chat), Status::notInstalled());
    EXPECT_FALSE(store->installed(Kind::chat));
}

TEST_F(ModelStoreTest, AFileThatCannotBeDeletedStaysInstalledAndTheReasonIsReturned)
{
    ModelStore::Options options;
    options.removeFile = [](const QString&) -> std::optional<QString> { return QStringLiteral("Operation not permitted"); };
    auto store = makeStore(std::move(options));
    store->prepare(m_folder);
    store->importFile(source(QStringLiteral("picked.gguf"), kAbc), m_chat);
    ASSERT_TRUE(settles(*store, m_chat));

    EXPECT_EQ(store->remove(m_chat), QStringLiteral("Operation not permitted"));
    EXPECT_EQ(store->status(m_chat), Status::installed());
    EXPECT_TRUE(store->installed(Kind::chat));
    auto restarted = makeStore();
    restarted->prepare(m_folder);
    EXPECT_EQ(restarted->status(m_chat), Status::installed()) << "the index still vouches for the file";
}

TEST_F(ModelStoreTest, NothingStartsBeforeTheFolderIsKnown)
{
    auto store = makeStore();
    int changes = 0;
    QObject::connect(store.get(), &ModelStore::statusesChanged, [&] { ++changes; });
    store->download(m_chat);
    store->importFile(source(QStringLiteral("picked.gguf"), kAbc), m_chat);
    store->remove(m_chat);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(store->status(m_chat), Status::notInstalled());
    EXPECT_TRUE(m_released.empty());
}

// Downloads against a local HTTPS server trusted through its own test CA.
class ModelDownloadTest : public ModelStoreTest {
protected:
    ModelDownloadTest()
    {
        for (int i = 0; i < 300'000; ++i)
            m_big.append(char('a' + (i * 7) % 26));
        m_speech = makePackage(QStringLiteral("test-speech"), Kind::speech, QStringLiteral("speech.bin"), m_big,
                               QString::fromLatin1(QCryptographicHash::hash(m_big, QCryptographicHash::Sha256).toHex()));
    }

    // Fetches through a mirror on the server unless told to use each
    // package's own address.
    std::unique_ptr<ModelStore> makeDownloadingStore(const test::HttpsTestServer& server, const QList<ModelPackage>& catalogue,
                                                     bool mirrored = true)
    {
        ModelStore::Options options;
        options.catalogue = catalogue;
        options.clock = &m_clock;
        if (mirrored)
            options.mirrorURL = server.url(QStringLiteral("/models/v1/"));
        options.caFile = QFile::encodeName(server.caFile());
        options.userAgent = "Tavrik/9.9";
        auto store = std::make_unique<ModelStore>(std::move(options));
        QObject::connect(store.get(), &ModelStore::statusesChanged, [this, store = store.get()] {
            for (const ModelPackage& package : {m_chat, m_speech}) {
                if (store->statuses().contains(package.id))
                    m_seen.push_back(store->status(package));
            }
        });
        store->prepare(m_folder);
        return store;
    }

    // Everything the workers posted so far has reached the main thread.
    static void flushMain()
    {
        bool flushed = false;
        runOnMain([&] { flushed = true; });
        ASSERT_TRUE(test::waitUntil([&] { return flushed; }));
    }

    QByteArray m_big;
    ModelPackage m_speech;
    std::vector<Status> m_seen;
};

#define START_SERVER(server, ...)                                                                                                          \
    auto server = test::HttpsTestServer::start(__VA_ARGS__);                                                                               \
    if (!server)                                                                                                                           \
        GTEST_SKIP() << test::HttpsTestServer::skipReason().toStdString();

TEST_F(ModelDownloadTest, AVerifiedDownloadFromThePackagesOwnAddressIsInstalledWithProgressOnTheWay)
{
    START_SERVER(server, [this](const test::HttpsTestServer::Request& request) {
        return request.path == "/org/repo/resolve/0123abc/speech.bin" ? test::HttpsTestServer::Response{200, {}, m_big, {}}
                                                                      : test::HttpsTestServer::Response{404, {}, {}, {}};
    });
    m_speech.sourceURL = server->url(QStringLiteral("/org/repo/resolve/0123abc/speech.bin"));
    auto store = makeDownloadingStore(*server, {m_speech}, false);
    int attempts = 0;
    QObject::connect(store.get(), &ModelStore::installAttemptFinished, [&] { ++attempts; });

    store->download(m_speech);
    EXPECT_EQ(store->status(m_speech), Status::downloading(0, m_speech.bytes));
    ASSERT_TRUE(settles(*store, m_speech));

    EXPECT_EQ(store->status(m_speech), Status::installed());
    EXPECT_EQ(attempts, 1);
    EXPECT_EQ(readFile(placed(m_speech)), m_big);
    EXPECT_TRUE(partFiles(m_folder).isEmpty());
    const std::optional<InstalledModel> found = store->installed(Kind::speech);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->path, placed(m_speech));
    EXPECT_TRUE(std::any_of(m_seen.begin(), m_seen.end(), [&](const Status& s) {
        return s.state == State::downloading && s.received > 0 && s.received <= m_speech.bytes && s.total == m_speech.bytes;
    }));
    EXPECT_NE(std::find(m_seen.begin(), m_seen.end(), Status::verifying()), m_seen.end());

    const QList<test::HttpsTestServer::Request> requests = server->requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].headers.value("user-agent"), "Tavrik/9.9");

    store->download(m_speech);
    flushMain();
    EXPECT_EQ(server->requests().size(), 1) << "an installed package is not fetched again";
}

TEST_F(ModelDownloadTest, EachServerAnswerEndsAsThePackageShows)
{
    START_SERVER(plain,
                 [](const test::HttpsTestServer::Request&) {
                     return test::HttpsTestServer::Response{200, {}, kAbc, {}};
                 },
                 {.tls = false});
    struct Case {
        const char* name;
        test::HttpsTestServer::Response response;
        Status expected;
        bool redirectsToOtherHost = false;
    };
    const QByteArray toPlain = plain->url(QStringLiteral("/chat.gguf")).toEncoded();
    QList<Case> cases = {
        {"not on the server", {404, {}, "missing", {}}, Status::failed(QStringLiteral("This model is not on the server yet."))},
        {"unavailable", {503, {}, "busy", {}}, Status::failed(QStringLiteral("The server answered 503. Try again later."))},
        {"other bytes", {200, {}, "abd", {}}, Status::failed(kChecksumMessage)},
        {"short", {200, {}, "ab", {}}, Status::failed(QStringLiteral("The file is 2 bytes, expected 3 bytes."))},
        {"long", {200, {}, "abcdefgh", {}}, Status::failed(QStringLiteral("The file is 4 bytes, expected 3 bytes."))},
        {"redirect to plain http",
         {302, {{"Location", toPlain}}, {}, {}},
         Status::failed(QStringLiteral("The server answered 302. Try again later."))},
        {"redirect to another host", {}, Status::failed(QStringLiteral("The server answered 307. Try again later.")), true},
        {"redirect on the same host", {301, {{"Location", "/files/chat.gguf"}}, {}, {}}, Status::installed()},
    };
    std::mutex mutex;
    std::optional<test::HttpsTestServer::Response> current;
    START_SERVER(server, [&](const test::HttpsTestServer::Request& request) {
        if (request.path == "/files/chat.gguf")
            return test::HttpsTestServer::Response{200, {}, kAbc, {}};
        const std::lock_guard lock(mutex);
        return *current;
    });

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(placed(m_chat));
        QFile::remove(m_folder + u'/' + QString::fromLatin1(ModelStore::kIndexFileName));
        {
            const std::lock_guard lock(mutex);
            current = c.response;
            // The same server under another name: only the host name refuses it.
            if (c.redirectsToOtherHost)
                current = test::HttpsTestServer::Response{
                    307, {{"Location", QStringLiteral("https://localhost:%1/files/chat.gguf").arg(server->port()).toUtf8()}}, {}, {}};
        }
        auto store = makeDownloadingStore(*server, {m_chat});
        store->download(m_chat);
        ASSERT_TRUE(settles(*store, m_chat));

        EXPECT_EQ(store->status(m_chat), c.expected);
        EXPECT_TRUE(partFiles(m_folder).isEmpty());
        const bool installs = c.expected == Status::installed();
        EXPECT_EQ(QFileInfo::exists(placed(m_chat)), installs);
        EXPECT_EQ(store->installed(Kind::chat).has_value(), installs);
        store->refresh();
        EXPECT_EQ(store->status(m_chat), c.expected) << "a refresh does not hide the failure";
    }
    EXPECT_TRUE(plain->requests().isEmpty()) << "nothing is fetched over plain http";
}

// A failed transfer reads in words a person can act on, whole; libcurl's own
// text stays beside it as the detail.
TEST_F(ModelDownloadTest, TransferErrorsReadInWordsWithLibcurlsTextAsTheDetail)
{
    START_SERVER(server, [](const test::HttpsTestServer::Request&) { return test::HttpsTestServer::Response{200, {}, kAbc, {}}; });
    const quint16 closedPort = [] {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        return probe.serverPort(); // closed again when the probe goes
    }();
    using Transport = ModelDownload::Result::Transport;
    const struct {
        const char* name;
        QUrl mirrorURL;
        QByteArray caFile;
        Transport transport;
        const char* detailHas;
    } cases[] = {
        // The reserved top-level name never resolves, as with no connection at all.
        {"host not found", QUrl(QStringLiteral("https://models.invalid/v1/")), {}, Transport::noConnection, "models.invalid"},
        {"nobody listens", QUrl(QStringLiteral("https://127.0.0.1:%1/models/v1/").arg(closedPort)), QFile::encodeName(server->caFile()),
         Transport::noConnection, "127.0.0.1"},
        {"certificate not trusted", server->url(QStringLiteral("/models/v1/")), {}, Transport::insecure, ""},
        {"plain http base", QUrl(QStringLiteral("http://127.0.0.1:%1/models/v1/").arg(server->port())), {}, Transport::notHttps, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ModelStore::Options options;
        options.catalogue = {m_chat};
        options.clock = &m_clock;
        options.mirrorURL = c.mirrorURL;
        options.caFile = c.caFile;
        ModelStore store(std::move(options));
        store.prepare(m_folder);
        store.download(m_chat);
        ASSERT_TRUE(settles(store, m_chat));
        const Status status = store.status(m_chat);
        EXPECT_EQ(status.state, State::failed);
        EXPECT_EQ(status.message, ModelDownload::sentence(c.transport));
        EXPECT_FALSE(status.detail.isEmpty());
        EXPECT_TRUE(status.detail.contains(QLatin1String(c.detailHas))) << status.detail.toStdString();
        EXPECT_TRUE(partFiles(m_folder).isEmpty());
        EXPECT_FALSE(QFileInfo::exists(placed(m_chat)));
    }
    EXPECT_TRUE(server->requests().isEmpty());

    // Without a connection the sentence says so in words and offers the file.
    const QString offline = ModelDownload::sentence(Transport::noConnection);
    EXPECT_TRUE(offline.startsWith(u"No connection to the model's site."));
    EXPECT_TRUE(offline.contains(u"import"));
    for (const Transport other : {Transport::timedOut, Transport::insecure, Transport::brokenOff, Transport::notHttps, Transport::other})
        EXPECT_NE(ModelDownload::sentence(other), offline);
}

TEST_F(ModelDownloadTest, CancelEndsTheTransferRemovesThePartFileAndLateProgressChangesNothing)
{
    std::atomic<int> served = 0;
    START_SERVER(server, [&](const test::HttpsTestServer::Request&) {
        // The first answer stalls after 64 KB; a later one is whole.
        const bool first = served++ == 0;
        return test::HttpsTestServer::Response{200, {}, m_big, first ? std::optional<qint64>(64 * 1024) : std::nullopt};
    });
    auto store = makeDownloadingStore(*server, {m_speech});
    int attempts = 0;
    QObject::connect(store.get(), &ModelStore::installAttemptFinished, [&] { ++attempts; });

    store->download(m_speech);
    ASSERT_TRUE(test::waitUntil([&] { return store->status(m_speech).received > 0; }));
    const QString part = placed(m_speech) + QStringLiteral(".part");
    EXPECT_TRUE(QFileInfo::exists(part));

    store->cancel(m_speech);
    EXPECT_EQ(store->status(m_speech), Status::notInstalled());
    ASSERT_TRUE(test::waitUntil([&] { return !QFileInfo::exists(part); }));
    flushMain();
    EXPECT_EQ(store->status(m_speech), Status::notInstalled());
    EXPECT_EQ(attempts, 0) << "a cancel is not an install attempt";
    EXPECT_FALSE(QFileInfo::exists(placed(m_speech)));

    store->download(m_speech);
    ASSERT_TRUE(settles(*store, m_speech));
    EXPECT_EQ(store->status(m_speech), Status::installed());
    EXPECT_EQ(readFile(placed(m_speech)), m_big);
}

TEST_F(ModelDownloadTest, RemoveAndASecondDownloadAreIgnoredWhileDownloading)
{
    START_SERVER(server, [&](const test::HttpsTestServer::Request&) { return test::HttpsTestServer::Response{200, {}, m_big, 1024}; });
    auto store = makeDownloadingStore(*server, {m_speech});
    store->download(m_speech);
    ASSERT_TRUE(test::waitUntil([&] { return !server->requests().isEmpty(); }));
    store->download(m_speech);
    store->remove(m_speech);
    EXPECT_EQ(store->status(m_speech).state, State::downloading);
    server->resume();
    ASSERT_TRUE(settles(*store, m_speech));
    EXPECT_EQ(store->status(m_speech), Status::installed());
    EXPECT_EQ(server->requests().size(), 1);
}

TEST(ModelStoreRedirectTest, OnlyHttpsToTheStartingHostOrTheModelHostsIsFollowed)
{
    const char* const published = "https://huggingface.co/org/repo/resolve/0123abc/x.gguf";
    const char* const mirror = "https://mirror.example.org:8443/models/x.gguf";
    const struct {
        const char* start;
        const char* url;
        bool allowed;
    } cases[] = {
        {published, "https://huggingface.co/api/resolve-cache/x", true},
        {published, "https://HuggingFace.CO/x", true},
        {published, "https://cas-bridge.xethub.hf.co/x?sig=1", true},
        {published, "https://cdn-lfs.hf.co/x", true},
        {published, "http://huggingface.co/x", false},
        {published, "http://cdn-lfs.hf.co/x", false},
        {published, "ftp://huggingface.co/x", false},
        {published, "https://hf.co/x", false},
        {published, "https://evilhf.co/x", false},
        {published, "https://hf.co.example.com/x", false},
        {published, "https://huggingface.co.example.com/x", false},
        {published, "https://github.com/x", false},
        {published, "https:///x", false},
        {published, "/relative/x", false},
        {mirror, "https://mirror.example.org/other/x.gguf", true},
        {mirror, "https://cdn-lfs.hf.co/x", true},
        {mirror, "https://other.example.org/x", false},
        {mirror, "http://mirror.example.org:8443/x", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " -> " + c.url);
        EXPECT_EQ(ModelStore::isAllowedRedirect(QUrl(QString::fromLatin1(c.url)), QUrl(QString::fromLatin1(c.start))), c.allowed);
    }
}

TEST(ModelStoreSourceTest, AMirrorServesEachFileUnderItsNameElseThePackagesOwnAddressIsUsed)
{
    ModelPackage package;
    package.fileName = QStringLiteral("a b+c.gguf");
    package.sourceURL = QUrl(QStringLiteral("https://huggingface.co/org/repo/resolve/0123abc/a%20b%2Bc.gguf"));
    const struct {
        const char* mirror;
        const char* url;
    } cases[] = {
        {"", "https://huggingface.co/org/repo/resolve/0123abc/a%20b%2Bc.gguf"},
        {"https://mirror.example.org/models/", "https://mirror.example.org/models/a%20b%2Bc.gguf"},
        {"https://mirror.example.org/models", "https://mirror.example.org/models/a%20b%2Bc.gguf"},
        {"https://mirror.example.org", "https://mirror.example.org/a%20b%2Bc.gguf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mirror);
        EXPECT_EQ(ModelStore::downloadURL(package, QUrl(QString::fromLatin1(c.mirror))).toEncoded(), QByteArray(c.url));
    }
}

// The figures the publishers list for these files at the pinned revisions.
TEST(ModelCatalogueTest, NamesThePublishedFilesWithTheirSizesDigestsAndPinnedAddresses)
{
    const struct {
        Kind kind;
        const char* fileName;
        std::int64_t bytes;
        const char* sha256;
        const char* url;
    } expected[] = {
        {Kind::chat, "Qwen3-1.7B-Q4_K_M.gguf", 1107409472, "b139949c5bd74937ad8ed8c8cf3d9ffb1e99c866c823204dc42c0d91fa181897",
         "https://huggingface.co/unsloth/Qwen3-1.7B-GGUF/resolve/d7f544eead698dbd1f15126ef60b45a1e1933222/Qwen3-1.7B-Q4_K_M.gguf"},
        {Kind::embedding, "embeddinggemma-300M-Q8_0.gguf", 333590944, "b5ce9d77a3fc4b3b39ccb5643c36777911cc4eb46a66962eadfa3f5f60490d63",
         "https://huggingface.co/ggml-org/embeddinggemma-300M-GGUF/resolve/0f741b5a6585bd53aeb15cd1372c56f2a0f65e12/"
         "embeddinggemma-300M-Q8_0.gguf"},
        {Kind::speech, "ggml-large-v3-turbo-q5_0.bin", 574041195, "394221709cd5ad1f40c46e6031ca61bce88931e6e088c188294c6d5a55ffa7e2",
         "https://huggingface.co/ggerganov/whisper.cpp/resolve/5359861c739e955e79d9a303bcbc70fb988958b1/ggml-large-v3-turbo-q5_0.bin"},
    };
    const QList<ModelPackage>& catalogue = ModelPackage::catalogue();
    ASSERT_EQ(catalogue.size(), 3);
    for (qsizetype i = 0; i < catalogue.size(); ++i) {
        const ModelPackage& package = catalogue[i];
        SCOPED_TRACE(package.id.toStdString());
        EXPECT_EQ(package.kind, expected[i].kind);
        EXPECT_EQ(package.fileName, QLatin1StringView(expected[i].fileName));
        EXPECT_EQ(package.bytes, expected[i].bytes);
        EXPECT_EQ(package.sha256, QLatin1StringView(expected[i].sha256));
        EXPECT_EQ(ModelStore::downloadURL(package, {}).toEncoded(), QByteArray(expected[i].url));
    }
}

TEST(ModelStoreFormatTest, SizesReadAsFileSizes)
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const struct {
        std::int64_t bytes;
        const char* text;
    } cases[] = {
        {-1, "Zero KB"},         {0, "Zero KB"},        {1, "1 byte"},           {999, "999 bytes"},   {1500, "2 KB"},
        {333590944, "333.6 MB"}, {574041195, "574 MB"}, {1107409472, "1.11 GB"}, {2000000000, "2 GB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(ModelStore::formatByteCount(c.bytes), QString::fromLatin1(c.text));
    }
}

} // namespace

} // namespace tavrik
