// The notes folder card over a real store and real folders: what choosing,
// writing and stopping do, how each outcome is worded, and the card's states
// offscreen. With TAVRIK_WRITE_REFERENCE=1 it writes their pictures, light
// and dark, to tests/ui/reference/connect/NotesFolderCard/ for review.
#include "ui/connect/NotesFolderCardModel.h"

#include "ConnectTestSupport.h"
#include "database/DatabaseFixture.h"
#include "database/HistoryStore.h"
#include "ui/meetings/MeetingsUiSupport.h"
#include "ui/settings/CardTestSupport.h"

#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Tavrik_ConnectPlugin)

namespace tavrik {
namespace {

using namespace Qt::Literals::StringLiterals;
using Outcome = markdownvault::Outcome;

class NotesFolderCardTest : public test::DatabaseFixture {
protected:
    void SetUp() override
    {
        test::DatabaseFixture::SetUp();
        DigestRecord digest;
        digest.day = QDate(2025, 3, 10).startOfDay();
        digest.headline = u"Monday"_s;
        digest.summary = u"A quiet day."_s;
        digest.generatedAt = digest.day.addSecs(23 * 3600);
        db().history().saveDigest(digest);
    }

    void TearDown() override
    {
        if (m_view)
            m_view->setParentItem(nullptr);
        m_view.reset();
    }

    // Every hook filled: the folder in a local setting, the real sync over
    // the fixture's store, work held until the test runs it.
    NotesFolderCardModel::Services services()
    {
        NotesFolderCardModel::Services services;
        services.folder = [this] { return m_setting; };
        services.setFolder = [this](const std::optional<QString>& path) {
            m_setting = path;
            ++m_stores;
        };
        services.chooseFolder = [this] { return m_panelAnswer; };
        services.sync = [this](Database& database, const QString& path) {
            ++m_syncs;
            return markdownvault::syncAll(database, path, QLocale(QLocale::English, QLocale::UnitedStates));
        };
        services.database = [this] { return m_open ? std::shared_ptr<Database>(&db(), [](Database*) {}) : nullptr; };
        services.background = m_work.runner();
        return services;
    }

    // Owned by the fixture, so the view goes before its model.
    NotesFolderCardModel& makeModel(NotesFolderCardModel::Services services)
    {
        m_model = std::make_unique<NotesFolderCardModel>(std::move(services));
        return *m_model;
    }

    void show(NotesFolderCardModel& model)
    {
        m_view = test::createView(m_engine, "import Tavrik.Connect\nNotesFolderCard {}", {{u"model"_s, QVariant::fromValue(&model)}});
        ASSERT_TRUE(m_view);
        test::placeCard(m_window, *m_view, {680, 240});
        test::settle();
    }

    QQuickItem* find(const char* name) { return test::findVisible(m_window.contentItem(), name); }
    QString textOf(const char* name)
    {
        QQuickItem* item = find(name);
        return item ? item->property("text").toString() : u"<hidden>"_s;
    }
    void click(const char* name)
    {
        QQuickItem* item = find(name);
        ASSERT_TRUE(item) << name;
        test::pressAndRelease(m_window, *item);
        test::settle();
    }
    void runJobs()
    {
        m_work.run();
        test::settle();
    }

    test::TemporaryHome m_home;
    test::HeldWork m_work;
    std::optional<QString> m_setting;
    std::optional<QString> m_panelAnswer;
    bool m_open = true;
    int m_stores = 0;
    int m_syncs = 0;
    std::unique_ptr<NotesFolderCardModel> m_model;
    QQmlEngine m_engine;
    QQuickWindow m_window;
    std::unique_ptr<QQuickItem> m_view;
};

TEST(NotesFolderCardMessage, OutcomesAreWordedByWhatMattersMost)
{
    const struct {
        Outcome outcome;
        QString message;
        bool failure;
    } cases[] = {
        {{3, 2, 1}, u"Could not write 1 file. Check that the folder exists and is writable."_s, true},
        {{0, 0, 1}, u"Could not write 1 file. Check that the folder exists and is writable."_s, true},
        {{0, 0, 2}, u"Could not write 2 files. Check that the folder exists and is writable."_s, true},
        {{12, 40, 0}, u"Wrote 12 notes."_s, false},
        {{0, 40, 0}, u"Everything is up to date (40 notes)."_s, false},
        {{0, 0, 0}, u"Everything is up to date (0 notes)."_s, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        EXPECT_EQ(NotesFolderCardModel::outcomeMessage(c.outcome), c.message);
    }
}

TEST_F(NotesFolderCardTest, ChoosingStoresTheFolderAndFillsItAtOnce)
{
    NotesFolderCardModel& model = makeModel(services());
    model.chooseFolder();
    EXPECT_EQ(m_stores, 0) << "a cancelled panel stores nothing";
    EXPECT_TRUE(m_work.empty());

    m_panelAnswer = m_home.filePath(u"Vault"_s);
    model.chooseFolder();
    EXPECT_EQ(m_setting, m_panelAnswer);
    EXPECT_EQ(model.folderText(), u"~/Vault"_s);
    EXPECT_TRUE(model.syncing());
    EXPECT_EQ(model.writeButtonText(), u"Writing…"_s);
    m_work.run();
    EXPECT_FALSE(model.syncing());
    EXPECT_EQ(model.message(), u"Wrote 1 note."_s);
    EXPECT_TRUE(QFileInfo::exists(m_home.filePath(u"Vault/Tavrik/Daily/2025-03-10.md"_s)));

    // The same folder again is stored again and synced again.
    model.chooseFolder();
    EXPECT_EQ(m_stores, 2);
    m_work.run();
    EXPECT_EQ(m_syncs, 2);
    EXPECT_EQ(model.message(), u"Everything is up to date (1 note)."_s);
}

TEST_F(NotesFolderCardTest, WritingNeedsAnOpenStoreAndAFolder)
{
    NotesFolderCardModel& model = makeModel(services());
    model.writeNow();
    EXPECT_TRUE(m_work.empty()) << "no folder";

    m_setting = m_home.filePath(u"Vault"_s);
    m_open = false;
    model.writeNow();
    EXPECT_TRUE(m_work.empty()) << "no store";
    EXPECT_FALSE(model.syncing());
    EXPECT_TRUE(model.message().isEmpty());
}

TEST_F(NotesFolderCardTest, AStopDuringASyncIsReplacedByItsResult)
{
    m_setting = m_home.filePath(u"Vault"_s);
    NotesFolderCardModel& model = makeModel(services());
    model.writeNow();
    model.stop();
    EXPECT_EQ(m_setting, std::nullopt);
    EXPECT_EQ(model.message(), NotesFolderCardModel::kStopped);
    EXPECT_EQ(model.chooseButtonText(), u"Choose folder…"_s);
    m_work.run();
    EXPECT_EQ(model.message(), u"Wrote 1 note."_s) << "the running sync goes on to its end";
    EXPECT_TRUE(QFileInfo::exists(m_home.filePath(u"Vault/Tavrik/Daily/2025-03-10.md"_s)));
}

TEST_F(NotesFolderCardTest, AnUnsetHookHidesItsButton)
{
    m_setting = m_home.filePath(u"Vault"_s);
    NotesFolderCardModel::Services bare;
    bare.folder = [this] { return m_setting; };
    NotesFolderCardModel& model = makeModel(std::move(bare));
    show(model);
    EXPECT_EQ(textOf("folderText"), u"~/Vault"_s);
    EXPECT_FALSE(find("writeButton"));
    EXPECT_FALSE(find("stopButton"));
    EXPECT_FALSE(find("chooseButton"));
    model.writeNow();
    model.stop();
    model.chooseFolder();
    EXPECT_TRUE(model.message().isEmpty());
}

TEST_F(NotesFolderCardTest, TheCardShowsEachState)
{
    NotesFolderCardModel& model = makeModel(services());
    show(model);
    EXPECT_EQ(textOf("folderText"), u"No folder chosen"_s);
    EXPECT_FALSE(find("writeButton"));
    EXPECT_FALSE(find("stopButton"));
    EXPECT_EQ(textOf("chooseButton"), u"Choose folder…"_s);
    EXPECT_FALSE(find("notesMessage"));
    EXPECT_FALSE(find("failureNotice"));
    test::writeReference(m_window, "connect/NotesFolderCard", "no-folder");

    m_panelAnswer = m_home.filePath(u"Documents/Obsidian/Vault"_s);
    click("chooseButton");
    EXPECT_EQ(textOf("folderText"), u"~/Documents/Obsidian/Vault"_s);
    EXPECT_EQ(textOf("chooseButton"), u"Change…"_s);
    EXPECT_EQ(textOf("writeButton"), u"Writing…"_s);
    EXPECT_FALSE(find("writeButton")->isEnabled());
    EXPECT_TRUE(find("stopButton"));
    test::writeReference(m_window, "connect/NotesFolderCard", "writing");

    runJobs();
    EXPECT_TRUE(find("writeButton")->isEnabled());
    EXPECT_EQ(textOf("writeButton"), u"Write now"_s);
    EXPECT_EQ(textOf("notesMessage"), u"Wrote 1 note."_s);
    test::writeReference(m_window, "connect/NotesFolderCard", "written");

    // A plain file on the way to the folder: no folder can be made in it.
    m_home.write(u"Blocked/a"_s, "not a folder");
    m_setting = m_home.filePath(u"Blocked/a/folder/name/long/enough/to/be/shortened/in/the/middle/of/the/card/row/Vault"_s);
    model.folderDidChange();
    click("writeButton");
    runJobs();
    EXPECT_FALSE(find("notesMessage"));
    ASSERT_TRUE(find("failureNotice"));
    EXPECT_EQ(find("failureNotice")->property("title").toString(), u"Some notes were not written."_s);
    EXPECT_EQ(find("failureNotice")->property("message").toString(),
              u"Could not write 1 file. Check that the folder exists and is writable."_s);
    EXPECT_TRUE(find("folderText")->property("truncated").toBool()) << "a long path stays on one line";
    test::writeReference(m_window, "connect/NotesFolderCard", "failed");

    click("stopButton");
    EXPECT_EQ(m_setting, std::nullopt);
    EXPECT_EQ(textOf("folderText"), u"No folder chosen"_s);
    EXPECT_EQ(textOf("notesMessage"), NotesFolderCardModel::kStopped);
    EXPECT_FALSE(find("failureNotice"));
}

} // namespace
} // namespace tavrik

TAVRIK_QML_TEST_MAIN()
