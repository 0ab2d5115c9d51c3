// The plugins card's model over real plugin folders in a temporary plugins
// folder, real approvals in a temporary settings file and a real store:
// listing with approval states, installing (and the agent a plugin brings),
// the review's program text, approving, test runs, revoking and removal.
#include "ui/agents/PluginsCardModel.h"

#include "agents/Plugins.h"
#include "common/Clock.h"
#include "database/Database.h"
#include "database/DatabaseTestSupport.h"
#include "database/WorkflowStore.h"
#include "support/HeldWork.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tavrik {
namespace {

const QByteArray kEcho = "#!/bin/sh\ncat >/dev/null\necho hello\n";

QString manifest(const QString& name, const QString& description = {}, const QString& run = QStringLiteral("main.sh"))
{
    QString text = QStringLiteral("---\nname: ") + name + QStringLiteral("\nrun: ") + run + u'\n';
    if (!description.isEmpty())
        text += QStringLiteral("description: ") + description + u'\n';
    return text + QStringLiteral("---\n");
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

class PluginsCardModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_pluginsFolder = m_dir.filePath(QStringLiteral("data/plugins"));
        Plugins::setFolder(m_pluginsFolder);
        m_approvals = std::make_unique<PluginApprovals>(m_dir.filePath(QStringLiteral("Tavrik.ini")));
    }

    void TearDown() override { Plugins::setFolder(std::nullopt); }

    PluginsCardModel::Services services()
    {
        PluginsCardModel::Services services;
        services.approvals = m_approvals.get();
        services.database = [this] { return m_withDatabase ? db() : nullptr; };
        services.dataFolder = [this] { return std::optional(m_dir.filePath(QStringLiteral("data"))); };
        services.clock = &m_clock;
        services.background = m_work.runner();
        services.agentAdded = [this] { ++m_agentsAdded; };
        return services;
    }

    PluginsCardModel& model()
    {
        if (!m_model)
            m_model = std::make_unique<PluginsCardModel>(services());
        return *m_model;
    }

    // A plugin folder under `parent` (the plugins folder unless told).
    QString addPlugin(const QString& slug, const QString& manifestText, const QByteArray& program = kEcho, QString parent = {})
    {
        const QString folder = (parent.isEmpty() ? m_pluginsFolder : parent) + u'/' + slug;
        writeFile(folder + QStringLiteral("/plugin.md"), manifestText.toUtf8());
        writeFile(folder + QStringLiteral("/main.sh"), program);
        return folder;
    }

    // Opened on first use: only installs need a store.
    std::shared_ptr<Database> db()
    {
        if (!m_db)
            m_db = std::make_shared<Database>(m_dir.filePath(QStringLiteral("tavrik.sqlite")), testing::randomKey());
        return m_db;
    }

    void approve(const QString& slug) { Plugins::approve(*Plugins::plugin(slug), *m_approvals); }

    void reload()
    {
        model().reload();
        m_work.run();
    }

    QVariant role(int row, PluginListModel::Role role) { return model().plugins()->data(model().plugins()->index(row), role); }
    QStringList column(PluginListModel::Role which)
    {
        QStringList values;
        for (int row = 0; row < model().plugins()->rowCount(); ++row)
            values << role(row, which).toString();
        return values;
    }
    int rowOf(const QString& slug) { return int(column(PluginListModel::SlugRole).indexOf(slug)); }

    QTemporaryDir m_dir;
    QString m_pluginsFolder;
    std::unique_ptr<PluginApprovals> m_approvals;
    std::shared_ptr<Database> m_db;
    bool m_withDatabase = true;
    int m_agentsAdded = 0;
    ManualClock m_clock;
    test::HeldWork m_work;
    std::unique_ptr<PluginsCardModel> m_model;
};

TEST_F(PluginsCardModelTest, ListsPluginsByFolderNameThenProblemsEachWithItsState)
{
    addPlugin(QStringLiteral("post-chat"), manifest(QStringLiteral("Post to chat"), QStringLiteral("Posts the output to my team")));
    addPlugin(QStringLiteral("Archive"), manifest(QStringLiteral("Archive"), {}, QStringLiteral("main.sh")));
    addPlugin(QStringLiteral("speak"), manifest(QStringLiteral("Speak")));
    approve(QStringLiteral("post-chat"));
    approve(QStringLiteral("speak"));
    writeFile(m_pluginsFolder + QStringLiteral("/speak/main.sh"), kEcho + "# one more line\n"); // changed after approval
    writeFile(m_pluginsFolder + QStringLiteral("/empty/readme.txt"), "no manifest");
    writeFile(m_pluginsFolder + QStringLiteral("/stray-file.md"), "not a folder");
    reload();

    using R = PluginListModel;
    EXPECT_EQ(column(R::SlugRole),
              (QStringList{QStringLiteral("Archive"), QStringLiteral("post-chat"), QStringLiteral("speak"), QStringLiteral("empty")}));
    EXPECT_EQ(column(R::BadgeRole),
              (QStringList{QStringLiteral("Needs approval"), QStringLiteral("Approved"), QStringLiteral("Changed, approve again"),
                           QStringLiteral("Cannot load")}));
    EXPECT_EQ(role(0, R::ApprovalRole).toInt(), int(R::Approval::NotApproved));
    EXPECT_EQ(role(1, R::ApprovalRole).toInt(), int(R::Approval::Approved));
    EXPECT_EQ(role(2, R::ApprovalRole).toInt(), int(R::Approval::Changed));
    EXPECT_EQ(column(R::SubtitleRole)[0], QStringLiteral("main.sh \u00b7 Use it in an agent: Send to \u2192 Archive"))
        << "an empty description shows the program's name";
    EXPECT_EQ(column(R::SubtitleRole)[1],
              QStringLiteral("Posts the output to my team \u00b7 Use it in an agent: Send to \u2192 Post to chat"));
    EXPECT_TRUE(role(3, R::IsProblemRole).toBool());
    EXPECT_EQ(role(3, R::NameRole).toString(), QStringLiteral("empty"));
    EXPECT_EQ(role(3, R::MessageRole).toString(), QStringLiteral("No plugin.md in \u201cempty\u201d."));
    EXPECT_EQ(role(3, R::SubtitleRole).toString(), role(3, R::MessageRole).toString());
    EXPECT_FALSE(model().plugins()->plugin(3)) << "a problem row has no actions";
}

TEST_F(PluginsCardModelTest, ANewListingAnnouncesOnlyTheRowsThatChanged)
{
    addPlugin(QStringLiteral("a"), manifest(QStringLiteral("A")));
    addPlugin(QStringLiteral("c"), manifest(QStringLiteral("C")));
    reload();
    PluginListModel* list = model().plugins();
    QSignalSpy resets(list, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(list, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(list, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(list, &QAbstractItemModel::dataChanged);

    addPlugin(QStringLiteral("b"), manifest(QStringLiteral("B")));
    approve(QStringLiteral("c"));
    reload();
    ASSERT_EQ(inserted.size(), 1);
    EXPECT_EQ(inserted[0][1].toInt(), 1) << "b lands between a and c";
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), 2) << "only c's approval changed";

    QDir(m_pluginsFolder + QStringLiteral("/a")).removeRecursively();
    reload();
    ASSERT_EQ(removed.size(), 1);
    EXPECT_EQ(removed[0][1].toInt(), 0);
    EXPECT_EQ(resets.size(), 0);
    EXPECT_EQ(column(PluginListModel::NameRole), (QStringList{QStringLiteral("B"), QStringLiteral("C")}));
}

// Installing: what the message says, whether an agent is added (always off),
// and that the review opens at once.
TEST_F(PluginsCardModelTest, InstallOpensTheReviewAndAddsTheAgentTurnedOff)
{
    const QString agentFile = QStringLiteral(
        "---\nname: Daily post\nschedule: daily 18:00\nsend_to: plugin:poster\nenabled: true\n---\nPost a summary of my day.\n");
    const QString installed = QStringLiteral("Installed Poster. Review it before an agent can use it.");
    struct Case {
        const char* what;
        std::optional<QString> agent;
        bool database;
        QString message;
        int agents;
    } const cases[] = {
        {"with agent.md and a store", agentFile, true,
         installed + QStringLiteral(" Its agent \u201cDaily post\u201d was added, turned off, under Agents."), 1},
        {"without agent.md", std::nullopt, true, installed, 0},
        {"while storage is not open", agentFile, false, installed, 0},
        {"with an agent.md that does not parse", QStringLiteral("no front matter"), true, installed, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir picked;
        const QString source = addPlugin(QStringLiteral("poster"), manifest(QStringLiteral("Poster")), kEcho, picked.path());
        if (c.agent)
            writeFile(source + QStringLiteral("/agent.md"), c.agent->toUtf8());
        m_withDatabase = c.database;
        for (const WorkflowRecord& agent : db()->workflows().workflows())
            db()->workflows().deleteWorkflow(*agent.id);
        m_model.reset();
        m_agentsAdded = 0;

        model().installFolder(source);
        m_work.run();
        EXPECT_EQ(model().message(), c.message);
        EXPECT_EQ(m_agentsAdded, c.agents) << "the agents card beside is told";
        const QList<WorkflowRecord> agents = db()->workflows().workflows();
        ASSERT_EQ(agents.size(), c.agents);
        if (c.agents) {
            EXPECT_EQ(agents[0].name, QStringLiteral("Daily post"));
            EXPECT_FALSE(agents[0].enabled) << "added turned off, whatever the file says";
            EXPECT_EQ(agents[0].hour, 18);
            EXPECT_EQ(agents[0].sendTo, QStringLiteral("plugin:poster"));
            EXPECT_EQ(agents[0].createdAt, m_clock.now());
        }
        ASSERT_TRUE(model().review()->isOpen()) << "the review opens for the new plugin";
        EXPECT_EQ(model().review()->plugin()->slug, QStringLiteral("poster"));
        EXPECT_EQ(model().review()->title(), QStringLiteral("Review Poster"));
        EXPECT_EQ(column(PluginListModel::BadgeRole), QStringList{QStringLiteral("Needs approval")});
        model().review()->cancel();
        m_work.run();
    }
}

TEST_F(PluginsCardModelTest, AFailedInstallSaysWhyAndChangesNothingElse)
{
    addPlugin(QStringLiteral("kept"), manifest(QStringLiteral("Kept")));
    reload();
    QTemporaryDir picked;
    writeFile(picked.filePath(QStringLiteral("broken/readme.txt")), "no manifest here");

    model().installFolder(picked.filePath(QStringLiteral("broken")));
    m_work.run();
    EXPECT_EQ(model().message(), QStringLiteral("No plugin.md in \u201cbroken\u201d."));
    EXPECT_FALSE(model().review()->isOpen());
    EXPECT_EQ(column(PluginListModel::SlugRole), QStringList{QStringLiteral("kept")});

    Plugins::setFolder(std::nullopt);
    model().installFolder(picked.filePath(QStringLiteral("broken")));
    m_work.run();
    EXPECT_FALSE(model().review()->isOpen());
    EXPECT_EQ(model().message(), QStringLiteral("Tavrik's data folder is not ready."));
}

TEST_F(PluginsCardModelTest, TheReviewShowsTheProgramsBeginningAsText)
{
    QByteArray cut(PluginReviewModel::kShownBytes - 1, 'x');
    cut += "\xe2\x82\xac tail"; // a euro sign cut after its first byte
    QByteArray binary(250'000, 'a');
    binary[10] = '\0';
    QByteArray late(PluginReviewModel::kShownBytes, 'y');
    late += '\0'; // past what is read for display
    struct Case {
        const char* what;
        QByteArray program;
        QString expected;
    } const cases[] = {
        {"text", "#!/bin/sh\necho h\xc3\xa9llo\n", QStringLiteral("#!/bin/sh\necho h\u00e9llo\n")},
        {"invalid UTF-8",
         "a\xff"
         "b",
         QStringLiteral("a\ufffdb")},
        {"a NUL: the binary sentence with the whole size", binary,
         QStringLiteral("This program is a compiled binary (250000 bytes); its source cannot be shown. Approve it only if you trust "
                        "where it came from.")},
        {"a character cut at the limit", cut, QString(PluginReviewModel::kShownBytes - 1, u'x') + QChar(0xfffd)},
        {"a NUL after the limit", late, QString(PluginReviewModel::kShownBytes, u'y')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(m_dir.filePath(QStringLiteral("program")), c.program);
        EXPECT_EQ(PluginReviewModel::sourceText(m_dir.filePath(QStringLiteral("program"))), c.expected);
    }
    EXPECT_EQ(PluginReviewModel::sourceText(m_dir.filePath(QStringLiteral("missing"))), QString());

    addPlugin(QStringLiteral("slow"), QStringLiteral("---\nrun: main.sh\ntimeout: 90s\n---\n"));
    reload();
    model().startReview(0);
    EXPECT_EQ(model().review()->caption(), QStringLiteral("main.sh \u00b7 runs at most 90 s"));
    EXPECT_EQ(model().review()->source(), QString::fromUtf8(kEcho));
}

TEST_F(PluginsCardModelTest, ApprovingStoresTheDigestAndCancelLeavesApprovalAsItWas)
{
    addPlugin(QStringLiteral("poster"), manifest(QStringLiteral("Poster")));
    reload();
    model().startReview(0);
    model().review()->cancel();
    m_work.run();
    EXPECT_FALSE(model().review()->isOpen());
    EXPECT_EQ(Plugins::approval(*Plugins::plugin(QStringLiteral("poster")), *m_approvals), Plugins::Approval::notApproved);

    model().startReview(0);
    model().review()->approve();
    m_work.run();
    EXPECT_FALSE(model().review()->isOpen());
    EXPECT_EQ(role(0, PluginListModel::ApprovalRole).toInt(), int(PluginListModel::Approval::Approved)) << "reloaded after the sheet";

    model().startReview(0); // "Review program…" of an approved plugin
    model().review()->cancel();
    m_work.run();
    EXPECT_EQ(role(0, PluginListModel::ApprovalRole).toInt(), int(PluginListModel::Approval::Approved));

    model().revoke(0);
    m_work.run();
    EXPECT_EQ(role(0, PluginListModel::ApprovalRole).toInt(), int(PluginListModel::Approval::NotApproved));
}

TEST_F(PluginsCardModelTest, ATestRunSaysWhatTheProgramPrinted)
{
    const QString thousand = QString(1000, QChar(0xe9));
    struct Case {
        const char* what;
        QByteArray program;
        QString expected;
    } const cases[] = {
        {"empty output", "#!/bin/sh\ncat >/dev/null\n", QStringLiteral("Echo finished.")},
        {"1,000 characters: the first 300", "#!/bin/sh\ncat >/dev/null\nprintf '%s' '" + thousand.toUtf8() + "'\n",
         QStringLiteral("Echo finished. It said: ") + QString(300, QChar(0xe9))},
        {"reads its input", "#!/bin/sh\ngrep -o '\"agent\":\"Test\"'\n", QStringLiteral("Echo finished. It said: \"agent\":\"Test\"")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        addPlugin(QStringLiteral("echo"), manifest(QStringLiteral("Echo")), c.program);
        approve(QStringLiteral("echo"));
        reload();
        model().test(0);
        EXPECT_EQ(model().message(), QStringLiteral("Running Echo\u2026"));
        m_work.run();
        EXPECT_EQ(model().message(), c.expected);
    }

    writeFile(m_pluginsFolder + QStringLiteral("/echo/main.sh"), "#!/bin/sh\nexit 3\n"); // changed since approval
    model().test(0);
    m_work.run();
    EXPECT_EQ(model().message(),
              QStringLiteral("Echo changed since you approved it. Approve it again in Settings \u2192 Automation \u2192 Plugins."));
}

TEST_F(PluginsCardModelTest, MoveToTrashTakesTheApprovalWithIt)
{
    addPlugin(QStringLiteral("gone"), manifest(QStringLiteral("Gone")));
    addPlugin(QStringLiteral("stays"), manifest(QStringLiteral("Stays")));
    approve(QStringLiteral("gone"));
    reload();
    model().moveToTrash(rowOf(QStringLiteral("gone")));
    m_work.run();
    EXPECT_FALSE(QFileInfo::exists(m_pluginsFolder + QStringLiteral("/gone")));
    EXPECT_FALSE(m_approvals->digest(QStringLiteral("gone"))) << "a folder restored from the trash reads as not approved";
    EXPECT_EQ(column(PluginListModel::SlugRole), QStringList{QStringLiteral("stays")});
}

// Controls whose hook is unset are hidden; the folder button makes the
// folder (owner only) before it opens it, and does nothing before start-up.
TEST_F(PluginsCardModelTest, FolderAndGalleryButtonsFollowTheirHooks)
{
    EXPECT_FALSE(model().canInstall());
    EXPECT_FALSE(model().canBrowseGallery());
    EXPECT_FALSE(model().canOpenFolder());
    EXPECT_FALSE(model().canReveal());

    QStringList opened;
    PluginsCardModel::Services hooked = services();
    hooked.openFolder = [&](const QString& path) { opened << path; };
    hooked.openURL = [&](const QUrl& url) { opened << url.toString(); };
    hooked.reveal = [&](const QString& path) { opened << path; };
    PluginsCardModel card(hooked);
    EXPECT_TRUE(card.canOpenFolder());
    EXPECT_EQ(card.canBrowseGallery(), !Plugins::galleryURL().isEmpty());
    EXPECT_EQ(card.emptyText(), PluginsCardModel::emptyText(card.canBrowseGallery(), false));
    if (!card.canBrowseGallery()) {
        EXPECT_FALSE(card.emptyText().contains(QStringLiteral("gallery"))) << "no gallery in this build: none named";
    }

    card.openPluginsFolder();
    ASSERT_EQ(opened, QStringList{m_pluginsFolder});
    EXPECT_EQ(int(QFileInfo(m_pluginsFolder).permissions() & 0x7077), 0x7000) << "owner only";

    addPlugin(QStringLiteral("shown"), manifest(QStringLiteral("Shown")));
    card.reload();
    m_work.run();
    card.revealProgram(0);
    EXPECT_EQ(opened.last(), m_pluginsFolder + QStringLiteral("/shown/main.sh"));

    Plugins::setFolder(std::nullopt);
    opened.clear();
    card.openPluginsFolder();
    EXPECT_TRUE(opened.isEmpty());
}

} // namespace
} // namespace tavrik
