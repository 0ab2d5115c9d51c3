// The Models page's cards offscreen: the answer model card's sections, the
// local server check against a scripted server, and the model package rows
// over a real model store that downloads from a local HTTPS server (small
// generated files, never a real model). With TAVRIK_WRITE_REFERENCE=1 it
// writes their pictures, light and dark, to tests/ui/reference/models/.
#include "ui/connect/MeetingTranscriptionModel.h"
#include "ui/connect/ModelCardModel.h"

#include "common/Clock.h"
#include "models/OllamaClient.h"
#include "support/HttpsTestServer.h"
#include "support/QuickClick.h"
#include "support/XvfbSession.h"
#include "ui/meetings/MeetingsUiSupport.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

#include <atomic>

Q_IMPORT_QML_PLUGIN(Tavrik_ConnectPlugin)

namespace tavrik {
namespace {

using namespace Qt::Literals::StringLiterals;
using State = ModelPackageRowModel::State;
using Response = test::HttpsTestServer::Response;

const QByteArray kChecksumSentence = "The file's checksum does not match; it was not installed.";

QByteArray generated(int size, char seed)
{
    QByteArray bytes;
    bytes.reserve(size);
    for (int i = 0; i < size; ++i)
        bytes.append(char(seed + (i * 7) % 26));
    return bytes;
}

ModelPackage package(const QString& id, ModelPackage::Kind kind, const QByteArray& content)
{
    ModelPackage p;
    p.id = id;
    p.kind = kind;
    p.fileName = id + u".gguf"_s;
    p.bytes = content.size();
    p.sha256 = QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex());
    p.license = u"Apache 2.0"_s;
    p.licenseID = id;
    return p;
}

class ModelCardsTest : public ::testing::Test {
protected:
    ModelCardsTest()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        m_chatBytes = generated(300'000, 'a');
        m_embeddingBytes = generated(2'000, 'k');
        m_speechBytes = generated(3'000, 'p');
        m_chat = package(u"answer-model"_s, ModelPackage::Kind::chat, m_chatBytes);
        m_chat.title = u"Tavrik model"_s;
        m_chat.detail = u"Writes answers, summaries and digests on this computer."_s;
        m_embedding = package(u"embedding-model"_s, ModelPackage::Kind::embedding, m_embeddingBytes);
        m_embedding.title = u"Search by meaning"_s;
        m_embedding.license = u"Gemma Terms of Use"_s;
        m_embedding.agreement = u"You agree to use the model only as its terms allow."_s;
        m_speech = package(u"speech-model"_s, ModelPackage::Kind::speech, m_speechBytes);
        m_speech.title = u"Speech model"_s;
        m_speech.detail = u"Transcribes meetings in any language."_s;
    }

    void TearDown() override
    {
        if (m_view)
            m_view->setParentItem(nullptr);
        m_view.reset();
    }

    // A store whose mirror is `server` (or nowhere) over the test catalogue.
    void makeStore(const test::HttpsTestServer* server = nullptr,
                   std::function<std::optional<QString>(const QString&)> removeFile = nullptr)
    {
        ModelStore::Options options;
        options.catalogue = {m_chat, m_embedding, m_speech};
        options.clock = &m_clock;
        options.removeFile = std::move(removeFile);
        if (server) {
            options.mirrorURL = server->url(u"/models/"_s);
            options.caFile = QFile::encodeName(server->caFile());
        }
        m_store = std::make_unique<ModelStore>(std::move(options));
        m_store->prepare(m_dir.filePath(u"models"_s));
    }

    ModelPackageRowModel::Services rowServices()
    {
        ModelPackageRowModel::Services services;
        services.store = m_store.get();
        services.openLicense = [this](const QString& id) { m_licensesOpened << id; };
        services.chooseFile = [this](const QString& message) -> std::optional<QString> {
            m_chooserMessages << message;
            return m_chosenFile;
        };
        return services;
    }

    QString writeSource(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    void show(const char* document, QObject* model, int height)
    {
        m_view = test::createView(m_engine, document, {{u"model"_s, QVariant::fromValue(model)}});
        ASSERT_TRUE(m_view);
        m_window.resize(620, height);
        m_window.setColor(DS::instance()->background());
        m_view->setParentItem(m_window.contentItem());
        m_view->setPosition({20, 20});
        m_view->setWidth(580);
        m_window.show();
        test::settle();
    }

    // Kept by the fixture, so every view goes before its model.
    template <class T>
    T& keep(std::unique_ptr<T> model)
    {
        T& kept = *model;
        m_models.push_back(std::move(model));
        return kept;
    }

    QQuickItem* find(const char* name) { return test::findVisible(m_window.contentItem(), name); }
    QString textOf(const char* name)
    {
        QQuickItem* item = find(name);
        return item ? item->property("text").toString() : QString();
    }

    void click(const char* name)
    {
        QQuickItem* item = find(name);
        ASSERT_TRUE(item) << name;
        test::pressAndRelease(m_window, *item);
        test::settle();
    }

    bool until(const std::function<bool()>& done)
    {
        const bool met = test::waitUntil(done);
        test::settle();
        return met;
    }

    QTemporaryDir m_dir;
    ManualClock m_clock;
    QByteArray m_chatBytes, m_embeddingBytes, m_speechBytes;
    ModelPackage m_chat, m_embedding, m_speech;
    std::unique_ptr<ModelStore> m_store;
    QStringList m_licensesOpened;
    QStringList m_chooserMessages;
    std::optional<QString> m_chosenFile;
    std::vector<std::unique_ptr<QObject>> m_models;
    QQmlEngine m_engine;
    QQuickWindow m_window;
    std::unique_ptr<QQuickItem> m_view;
};

#define START_SERVER(server, ...)                                                                                                          \
    auto server = test::HttpsTestServer::start(__VA_ARGS__);                                                                               \
    if (!server)                                                                                                                           \
        GTEST_SKIP() << test::HttpsTestServer::skipReason().toStdString();

// ---- The answer model card ------------------------------------------------------

class AnswerModelCardTest : public ModelCardsTest {
protected:
    ModelCardModel& makeCard(ModelBackend stored)
    {
        m_backend = stored;
        ModelCardModel::Services services;
        services.backend = [this] { return m_backend; };
        services.setBackend = [this](ModelBackend backend) { m_backend = backend; };
        services.downloadHost = [] { return u"huggingface.co"_s; };
        services.catalogue = {m_chat, m_embedding, m_speech};
        services.rows = rowServices();
        services.cloud.isConfigured = [](CloudModels::Provider) { return false; };
        services.cloud.model = [](CloudModels::Provider provider) {
            return provider == CloudModels::Provider::openai ? u"gpt-5"_s : u"claude-sonnet-5"_s;
        };
        services.ollama.models = [this] {
            ++m_ollamaChecks;
            return QStringList{u"llama3.2:latest"_s, u"qwen3:8b"_s, u"mistral:7b"_s};
        };
        services.ollama.model = [] { return u"llama3.2"_s; };
        services.ollama.background = [](std::function<void()> work) { work(); };
        return keep(std::make_unique<ModelCardModel>(std::move(services)));
    }

    QStringList pickerTitles(const ModelCardModel& card)
    {
        QStringList titles;
        for (const QVariant& item : card.items())
            titles << item.toMap().value(u"title"_s).toString();
        return titles;
    }

    ModelBackend m_backend = ModelBackend::builtIn;
    int m_ollamaChecks = 0;
};

TEST_F(AnswerModelCardTest, EachBackEndShowsItsOwnSection)
{
    makeStore();
    const struct {
        ModelBackend stored;
        const char* shown;
        const char* hidden;
        ModelCardModel::Section section;
    } cases[] = {
        {ModelBackend::apple, "systemNote", "builtInSection", ModelCardModel::Section::System},
        {ModelBackend::builtIn, "builtInSection", "systemNote", ModelCardModel::Section::BuiltIn},
        {ModelBackend::anthropic, "cloudSection", "builtInSection", ModelCardModel::Section::Cloud},
        {ModelBackend::ollama, "ollamaSection", "cloudSection", ModelCardModel::Section::Ollama},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(rawValue(c.stored).toStdString());
        ModelCardModel& card = makeCard(c.stored);
        show("import Tavrik.Connect\nModelCard {}", &card, 160);
        EXPECT_EQ(card.section(), c.section);
        EXPECT_TRUE(find(c.shown));
        EXPECT_FALSE(find(c.hidden));
        EXPECT_EQ(pickerTitles(card).contains(u"System model"_s), c.stored == ModelBackend::apple)
            << "offered only to whoever chose it before";
        if (c.stored == ModelBackend::apple)
            test::writeReference(m_window, "models", "model-system");
        TearDown();
    }
}

TEST_F(AnswerModelCardTest, TheBuiltInSectionNamesTheDownloadHostAndShowsOneRowPerChatPackage)
{
    makeStore();
    ModelCardModel& card = makeCard(ModelBackend::builtIn);
    show("import Tavrik.Connect\nModelCard {}", &card, 300);
    EXPECT_TRUE(textOf("builtInNote").contains(u"downloaded once from huggingface.co when you press Download"_s));
    ASSERT_EQ(card.chatRows().size(), 1);
    EXPECT_EQ(static_cast<ModelPackageRowModel*>(card.chatRows().front())->package().id, m_chat.id);
    EXPECT_TRUE(find("downloadButton"));
    EXPECT_TRUE(find("importButton"));
    test::writeReference(m_window, "models", "model-built-in");
}

TEST_F(AnswerModelCardTest, PickingWritesTheSettingAndAReturningSectionStartsAfresh)
{
    makeStore();
    ModelCardModel& card = makeCard(ModelBackend::builtIn);
    show("import Tavrik.Connect\nModelCard {}", &card, 480);

    card.setBackend(int(ModelBackend::anthropic));
    EXPECT_EQ(m_backend, ModelBackend::anthropic) << "written at once, without a key";
    card.cloud()->setKey(u"sk-typed"_s);
    card.setBackend(int(ModelBackend::openai));
    EXPECT_TRUE(card.cloud()->key().isEmpty()) << "a typed key goes with the section";
    EXPECT_EQ(card.cloud()->keyPlaceholder(), u"OpenAI API key"_s);
    test::settle();
    EXPECT_EQ(textOf("keyField"), QString());
    test::writeReference(m_window, "models", "model-cloud");

    card.setBackend(int(ModelBackend::ollama));
    card.setBackend(int(ModelBackend::ollama));
    EXPECT_EQ(m_ollamaChecks, 1) << "choosing it again changes nothing";
    card.setBackend(42);
    EXPECT_EQ(m_backend, ModelBackend::ollama);
}

// ---- The local server ----------------------------------------------------------

class OllamaSetupTest : public ModelCardsTest {};

TEST_F(OllamaSetupTest, TheBadgeCountsTheServersModelsAndAnEmptyOrAbsentServerIsNotAnswering)
{
    const struct {
        const char* name;
        std::optional<QByteArray> tags; // none: no server
        QString badge;
        bool reachable;
    } cases[] = {
        {"three models", R"({"models":[{"name":"llama3.2:latest"},{"name":"qwen3:8b"},{"name":"mistral:7b"}]})", u"3 models"_s, true},
        {"none pulled", R"({"models":[]})", OllamaSetupModel::kNotAnswering, false},
        {"not running", std::nullopt, OllamaSetupModel::kNotAnswering, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<test::HttpsTestServer> server;
        quint16 port = 1; // nothing listens there
        if (c.tags) {
            server = test::HttpsTestServer::start(
                [tags = *c.tags](const test::HttpsTestServer::Request& request) {
                    return request.path == "/api/tags" ? Response{200, {}, tags, {}} : Response{404, {}, {}, {}};
                },
                {.tls = false});
            if (!server)
                GTEST_SKIP() << test::HttpsTestServer::skipReason().toStdString();
            port = server->port();
        }
        OllamaClient::Options options;
        options.port = port;
        auto client = std::make_shared<OllamaClient>(options);
        auto reachable = std::make_shared<std::optional<bool>>();
        OllamaSetupModel::Services services;
        services.models = [client] { return client->models(); };
        services.setReachable = [reachable](bool on) { *reachable = on; };
        services.model = [] { return u"llama3.2"_s; };
        OllamaSetupModel& setup = keep(std::make_unique<OllamaSetupModel>(std::move(services)));
        show("import Tavrik.Connect\nOllamaSetup {}", &setup, 140);
        EXPECT_FALSE(find("serverBadge")) << "no badge before the first check ends";

        setup.check();
        ASSERT_TRUE(until([&] { return setup.checked(); }));
        EXPECT_EQ(textOf("serverBadge"), c.badge);
        EXPECT_EQ(*reachable, c.reachable);
        EXPECT_EQ(find("modelPicker") != nullptr, c.reachable);
        if (c.reachable) {
            EXPECT_EQ(setup.modelOptions().size(), 4) << "the setting in front of the three names";
            test::writeReference(m_window, "models", "ollama-three-models");
        }
        TearDown();
    }
}

// ---- The package rows ----------------------------------------------------------

TEST_F(ModelCardsTest, TermsAreAskedBeforeEveryDownloadAndOnlyAgreeingStartsIt)
{
    START_SERVER(server, [this](const test::HttpsTestServer::Request&) { return Response{200, {}, m_embeddingBytes, {}}; });
    makeStore(server.get());
    ModelPackageRowModel& row = keep(std::make_unique<ModelPackageRowModel>(m_embedding, rowServices()));
    show("import Tavrik.Connect\nModelPackageRow {}", &row, 260);

    click("downloadButton");
    EXPECT_TRUE(row.termsShown());
    EXPECT_EQ(textOf("termsTitle"), m_embedding.license);
    EXPECT_EQ(textOf("termsText"), *m_embedding.agreement);
    for (const char* button : {"termsAgree", "termsRead", "termsCancel"})
        EXPECT_TRUE(find(button)) << button;
    test::writeReference(m_window, "models", "package-terms");

    click("termsRead");
    EXPECT_EQ(m_licensesOpened, QStringList{m_embedding.licenseID});
    EXPECT_FALSE(find("termsTitle"));
    click("downloadButton");
    ASSERT_TRUE(row.termsShown()) << "asked again: an agreement is not remembered";
    click("termsCancel");
    EXPECT_EQ(row.state(), State::NotInstalled);
    EXPECT_TRUE(server->requests().isEmpty()) << "neither reading nor cancelling starts anything";

    click("downloadButton");
    click("termsAgree");
    EXPECT_FALSE(row.termsShown());
    ASSERT_TRUE(until([&] { return row.state() == State::Installed; }));
    EXPECT_TRUE(find("installedBadge"));
    EXPECT_EQ(server->requests().size(), 1);
}

// Without storage the store has no folder and would ignore both: the row
// says so instead, asks for no terms and opens no file chooser.
TEST_F(ModelCardsTest, DownloadAndImportWaitForStorageWithTheReasonAndTheChooserStaysShut)
{
    ModelStore::Options options;
    options.catalogue = {m_chat, m_embedding, m_speech};
    options.clock = &m_clock;
    m_store = std::make_unique<ModelStore>(std::move(options)); // storage not open: never prepared
    m_chosenFile = writeSource(u"picked.gguf"_s, m_embeddingBytes);
    for (const ModelPackage& package : {m_chat, m_embedding}) { // without and with terms
        SCOPED_TRACE(package.id.toStdString());
        ModelPackageRowModel row(package, rowServices());
        EXPECT_FALSE(row.canStart());
        EXPECT_EQ(row.unavailableReason(), ModelPackageRowModel::kStorageClosed);
        row.download();
        row.importFile();
        EXPECT_FALSE(row.termsShown());
        EXPECT_EQ(row.state(), State::NotInstalled);
    }
    EXPECT_TRUE(m_chooserMessages.isEmpty());

    ModelPackageRowModel& row = keep(std::make_unique<ModelPackageRowModel>(m_embedding, rowServices()));
    show("import Tavrik.Connect\nModelPackageRow {}", &row, 160);
    ASSERT_TRUE(find("downloadButton"));
    EXPECT_FALSE(find("downloadButton")->isEnabled());
    EXPECT_FALSE(find("importButton")->isEnabled());
    EXPECT_EQ(textOf("unavailableReason"), ModelPackageRowModel::kStorageClosed);
    test::writeReference(m_window, "models", "package-storage-closed");

    // Storage opens while the row is on screen.
    int changes = 0;
    QObject::connect(&row, &ModelPackageRowModel::changed, [&changes] { ++changes; });
    m_store->prepare(m_dir.filePath(u"models"_s));
    test::settle();
    EXPECT_GT(changes, 0);
    EXPECT_TRUE(row.canStart());
    EXPECT_TRUE(row.unavailableReason().isEmpty());
    EXPECT_TRUE(find("downloadButton")->isEnabled());
    EXPECT_FALSE(find("unavailableReason"));
    click("importButton");
    ASSERT_TRUE(row.termsShown());
    click("termsAgree");
    EXPECT_EQ(m_chooserMessages.size(), 1);
    ASSERT_TRUE(until([&] { return row.state() == State::Installed; }));
}

TEST_F(ModelCardsTest, ADownloadShowsItsProgressAndCancelReturnsToTheStartWithoutANotice)
{
    START_SERVER(server, [this](const test::HttpsTestServer::Request&) { return Response{200, {}, m_chatBytes, 64 * 1024}; });
    makeStore(server.get());
    ModelPackageRowModel& row = keep(std::make_unique<ModelPackageRowModel>(m_chat, rowServices()));
    show("import Tavrik.Connect\nModelPackageRow {}", &row, 160);

    click("downloadButton"); // no terms for this package
    ASSERT_TRUE(until([&] { return m_store->status(m_chat).received > 0; }));
    EXPECT_EQ(row.state(), State::Downloading);
    EXPECT_TRUE(find("progressBar"));
    EXPECT_GT(row.progress(), 0.0);
    EXPECT_LT(row.progress(), 1.0);
    EXPECT_TRUE(textOf("progressText").endsWith(u" of "_s + ModelStore::formatByteCount(m_chat.bytes)));
    EXPECT_FALSE(find("downloadButton"));
    test::writeReference(m_window, "models", "package-downloading");

    click("cancelButton");
    EXPECT_EQ(row.state(), State::NotInstalled);
    EXPECT_TRUE(find("downloadButton"));
    EXPECT_FALSE(find("installFailedNotice"));
    EXPECT_FALSE(find("progressBar"));
}

TEST_F(ModelCardsTest, AFileWithTheWrongDigestFailsWithTheStoresSentenceAndOffersBothWaysAgain)
{
    QByteArray wrong = m_chatBytes;
    wrong[0] = 'Z';
    START_SERVER(server, [wrong](const test::HttpsTestServer::Request&) { return Response{200, {}, wrong, {}}; });
    makeStore(server.get());
    ModelPackageRowModel& row = keep(std::make_unique<ModelPackageRowModel>(m_chat, rowServices()));
    show("import Tavrik.Connect\nModelPackageRow {}", &row, 180);

    click("downloadButton");
    ASSERT_TRUE(until([&] { return row.state() == State::Failed; }));
    QQuickItem* notice = find("installFailedNotice");
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->property("title").toString(), ModelPackageRowModel::kInstallFailedTitle);
    EXPECT_EQ(notice->property("message").toString(), QString::fromLatin1(kChecksumSentence));
    EXPECT_TRUE(find("downloadButton"));
    EXPECT_TRUE(find("importButton"));
    test::writeReference(m_window, "models", "package-failed");
}

TEST_F(ModelCardsTest, OfflineTheRowSaysSoInWordsWithLibcurlsTextBelowAndOffersTheImport)
{
    // The reserved top-level name never resolves, as with no connection at all.
    m_chat.sourceURL = QUrl(u"https://models.invalid/chat.gguf"_s);
    makeStore();
    ModelPackageRowModel& row = keep(std::make_unique<ModelPackageRowModel>(m_chat, rowServices()));
    show("import Tavrik.Connect\nModelPackageRow {}", &row, 200);

    click("downloadButton");
    ASSERT_TRUE(until([&] { return row.state() == State::Failed; }));
    QQuickItem* notice = find("installFailedNotice");
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->property("message").toString().startsWith(u"No connection to the model's site."_s));
    QQuickItem* detail = find("failureDetail");
    ASSERT_TRUE(detail);
    EXPECT_TRUE(detail->property("text").toString().contains(u"models.invalid"_s)) << detail->property("text").toString().toStdString();
    EXPECT_TRUE(find("importButton"));
}

TEST_F(ModelCardsTest, AnImportedModelThatCannotBeDeletedStaysInstalledWithTheReason)
{
    bool refuse = true;
    makeStore(nullptr, [&refuse](const QString& path) -> std::optional<QString> {
        if (refuse)
            return u"Permission denied"_s;
        QFile::remove(path);
        return std::nullopt;
    });
    m_chosenFile = writeSource(u"picked.bin"_s, m_speechBytes);
    MeetingTranscriptionModel& card =
        keep(std::make_unique<MeetingTranscriptionModel>(QList<ModelPackage>{m_chat, m_embedding, m_speech}, rowServices()));
    show("import Tavrik.Connect\nMeetingTranscriptionCard {}", &card, 220);
    ASSERT_EQ(card.rows().size(), 1);
    auto* row = static_cast<ModelPackageRowModel*>(card.rows().front());
    EXPECT_EQ(card.note(), MeetingTranscriptionModel::kMissingNote);
    test::writeReference(m_window, "models", "transcription-missing");

    click("importButton");
    ASSERT_EQ(m_chooserMessages.size(), 1);
    EXPECT_TRUE(m_chooserMessages.front().startsWith(u"Choose the file speech-model.gguf."_s)) << m_chooserMessages.front().toStdString();
    ASSERT_TRUE(until([&] { return row->state() == State::Installed; }));
    EXPECT_EQ(textOf("transcriptionNote"), MeetingTranscriptionModel::kInstalledNote);
    EXPECT_TRUE(QFile::exists(*m_chosenFile)) << "the user's file stays where it is";

    click("removeButton");
    EXPECT_EQ(row->state(), State::Installed);
    EXPECT_TRUE(find("installedBadge"));
    QQuickItem* notice = find("removeFailedNotice");
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->property("title").toString(), ModelPackageRowModel::kRemoveFailedTitle);
    EXPECT_EQ(notice->property("message").toString(), u"Permission denied"_s);
    test::writeReference(m_window, "models", "transcription-remove-failed");

    refuse = false;
    click("removeButton");
    EXPECT_EQ(row->state(), State::NotInstalled);
    EXPECT_FALSE(find("removeFailedNotice"));
    EXPECT_EQ(textOf("transcriptionNote"), MeetingTranscriptionModel::kMissingNote);
}

} // namespace
} // namespace tavrik

TAVRIK_QML_TEST_MAIN()
