// The custom tools card's model over a real encrypted store: the list and its
// callable names, the editor's Save rule, templates, delete, and tries run
// against a scripted model with background work held until the test lets it go.
#include "ui/skills/CustomToolsCardModel.h"

#include "common/Clock.h"
#include "database/Database.h"
#include "database/DatabaseTestSupport.h"
#include "database/SkillStore.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace tavrik {
namespace {

class CustomToolsCardModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_db = std::make_shared<Database>(m_dir.filePath(QStringLiteral("tavrik.sqlite")), testing::randomKey());
    }

    CustomToolsCardModel::Services services()
    {
        CustomToolsCardModel::Services services;
        services.database = [this] { return m_open ? m_db : nullptr; };
        services.clock = &m_clock;
        services.runner = [this](std::function<void()> work) { m_held.push_back(std::move(work)); };
        services.runServices = [this] {
            customtools::RunServices run;
            run.respond = [this](const QString&, const QString& user) -> std::optional<QString> {
                m_asked << user;
                return QStringLiteral("answer ") + QString::number(m_asked.size());
            };
            run.languageName = [](QStringView) { return QStringLiteral("English"); };
            return run;
        };
        return services;
    }

    // Runs the held background work in order, then what it posted back.
    void settle()
    {
        while (!m_held.empty()) {
            auto work = std::move(m_held.front());
            m_held.erase(m_held.begin());
            work();
            QCoreApplication::processEvents();
        }
        QCoreApplication::processEvents();
    }

    void runHeld(std::size_t at)
    {
        auto work = std::move(m_held[at]);
        m_held.erase(m_held.begin() + std::ptrdiff_t(at));
        work();
        QCoreApplication::processEvents();
    }

    QString role(int row, int role) { return m_model.tools()->data(m_model.tools()->index(row), role).toString(); }
    QStringList names()
    {
        QStringList shown;
        for (int row = 0; row < m_model.tools()->rowCount(); ++row)
            shown << role(row, CustomToolListModel::NameRole);
        return shown;
    }
    QList<CustomToolRecord> stored() { return m_db->skills().customTools(); }

    CustomToolRecord addStored(const QString& name, int lookbackHours = 24)
    {
        CustomToolRecord tool;
        tool.name = name;
        tool.prompt = QStringLiteral("Summarise {{input}}");
        tool.lookbackHours = lookbackHours;
        m_clock.advance(std::chrono::minutes(1));
        tool.createdAt = m_clock.now();
        return m_db->skills().saveCustomTool(tool);
    }

    QTemporaryDir m_dir;
    std::shared_ptr<Database> m_db;
    bool m_open = true;
    ManualClock m_clock;
    std::vector<std::function<void()>> m_held;
    QStringList m_asked;
    CustomToolsCardModel m_model{services()};
};

TEST(CustomToolListModel, LookbackLabelTurnsToDaysAfter47Hours)
{
    const struct {
        int hours;
        const char* label;
    } cases[] = {{6, "6 h"}, {24, "24 h"}, {47, "47 h"}, {48, "2 d"}, {71, "2 d"}, {100, "4 d"}, {168, "7 d"}, {720, "30 d"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hours);
        EXPECT_EQ(CustomToolListModel::lookbackLabel(c.hours), QString::fromUtf8(c.label));
    }
}

TEST_F(CustomToolsCardModelTest, SaveNeedsANameAndAPromptBeyondBlanksAndTabs)
{
    const struct {
        const char* name;
        const char* prompt;
        bool canSave;
    } cases[] = {
        {"", "p", false},       {" \t ", "p", false},   {"n", "", false},
        {"n", "\t  \t", false}, {"n", "\n\n", true}, // line breaks are content
        {"\u00a0n", "p", true}, {"  n  ", " p ", true},
    };
    CustomToolEditorModel* editor = m_model.editor();
    m_model.newTool();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "|" + c.prompt);
        editor->setName(QString::fromUtf8(c.name));
        editor->setPrompt(QString::fromUtf8(c.prompt));
        EXPECT_EQ(editor->canSave(), c.canSave);
    }
    // A disabled Save hands nothing over.
    editor->setName(QStringLiteral("\t"));
    editor->save();
    EXPECT_TRUE(editor->shown());
}

TEST_F(CustomToolsCardModelTest, NewToolSavesAsTypedAndCancelStoresNothing)
{
    CustomToolEditorModel* editor = m_model.editor();
    m_model.newTool();
    EXPECT_TRUE(editor->shown());
    EXPECT_EQ(editor->title(), QStringLiteral("New tool"));
    EXPECT_EQ(editor->lookbackHours(), 24);
    editor->setName(QStringLiteral("Draft"));
    editor->setPrompt(QStringLiteral("p"));
    editor->cancel();
    EXPECT_FALSE(editor->shown());
    settle();
    EXPECT_TRUE(stored().isEmpty());

    m_model.newTool();
    EXPECT_TRUE(editor->name().isEmpty()) << "a new tool starts blank, not from the cancelled draft";
    editor->setName(QStringLiteral("  Standup notes "));
    editor->setDescription(QStringLiteral("What I did"));
    editor->setPrompt(QStringLiteral("List {{input}}"));
    editor->setLookbackHours(168);
    m_clock.advance(std::chrono::hours(1));
    editor->save();
    EXPECT_FALSE(editor->shown());
    settle();

    ASSERT_EQ(stored().size(), 1);
    const CustomToolRecord saved = stored().front();
    EXPECT_EQ(saved.name, QStringLiteral("  Standup notes ")) << "nothing trimmed";
    EXPECT_EQ(saved.lookbackHours, 168);
    EXPECT_EQ(saved.createdAt, m_clock.now()) << "createdAt is the moment of saving";
    EXPECT_EQ(names(), QStringList{QStringLiteral("  Standup notes ")});
    EXPECT_EQ(role(0, CustomToolListModel::CallableNameRole), QStringLiteral("custom_standup_notes"));
    EXPECT_EQ(role(0, CustomToolListModel::LookbackRole), QStringLiteral("7 d"));

    // Editing updates the row in place.
    QSignalSpy resets(m_model.tools(), &QAbstractItemModel::modelReset);
    QSignalSpy changed(m_model.tools(), &QAbstractItemModel::dataChanged);
    m_model.edit(0);
    EXPECT_EQ(editor->title(), QStringLiteral("Edit tool"));
    editor->setName(QStringLiteral("Standup"));
    editor->save();
    settle();
    EXPECT_EQ(stored().size(), 1);
    EXPECT_EQ(stored().front().createdAt, saved.createdAt);
    EXPECT_EQ(names(), QStringList{QStringLiteral("Standup")});
    EXPECT_EQ(resets.size(), 0);
    EXPECT_EQ(changed.size(), 1);
}

TEST_F(CustomToolsCardModelTest, ATemplateTwiceGivesTwoRowsWithDistinctCallableNames)
{
    addStored(QStringLiteral("Mine"));
    m_model.reload();
    settle();
    ASSERT_FALSE(CustomToolsCardModel::templates().isEmpty());
    const QString preset = CustomToolsCardModel::templates().front();

    QSignalSpy resets(m_model.tools(), &QAbstractItemModel::modelReset);
    QSignalSpy inserted(m_model.tools(), &QAbstractItemModel::rowsInserted);
    m_model.addTemplate(0);
    settle();
    m_model.addTemplate(0);
    settle();
    EXPECT_FALSE(m_model.editor()->shown()) << "a template is stored without the editor";

    EXPECT_EQ(names(), (QStringList{QStringLiteral("Mine"), preset, preset})) << "appended as the last tools";
    const QString first = role(1, CustomToolListModel::CallableNameRole);
    const QString second = role(2, CustomToolListModel::CallableNameRole);
    EXPECT_TRUE(first.startsWith(QStringLiteral("custom_")));
    EXPECT_NE(first, second);
    EXPECT_EQ(second, first + u'_' + QString::number(*stored()[2].id));
    EXPECT_EQ(resets.size(), 0);
    EXPECT_EQ(inserted.size(), 2);

    m_model.addTemplate(99); // no such template
    settle();
    EXPECT_EQ(stored().size(), 3);
}

TEST_F(CustomToolsCardModelTest, DeleteTakesEffectAtOnceAndTakesTheTryPanelWithIt)
{
    addStored(QStringLiteral("One"));
    addStored(QStringLiteral("Two"));
    addStored(QStringLiteral("Three"));
    m_model.reload();
    settle();

    m_model.tryTool(1);
    EXPECT_EQ(m_model.tools()->data(m_model.tools()->index(1), CustomToolListModel::TryingRole).toBool(), true);
    QSignalSpy removed(m_model.tools(), &QAbstractItemModel::rowsRemoved);
    m_model.remove(1);
    settle();
    EXPECT_EQ(names(), (QStringList{QStringLiteral("One"), QStringLiteral("Three")}));
    EXPECT_EQ(stored().size(), 2);
    EXPECT_EQ(removed.size(), 1);
    for (int row = 0; row < 2; ++row)
        EXPECT_FALSE(m_model.tools()->data(m_model.tools()->index(row), CustomToolListModel::TryingRole).toBool());

    m_model.remove(5); // out of range
    settle();
    EXPECT_EQ(stored().size(), 2);
}

TEST_F(CustomToolsCardModelTest, RunShowsTheModelsAnswerAndRunningWhileItWorks)
{
    addStored(QStringLiteral("Topics"));
    m_model.reload();
    settle();
    m_model.tryTool(0);

    EXPECT_FALSE(m_model.canRun()) << "empty input";
    m_model.runTry();
    EXPECT_TRUE(m_held.empty()) << "an empty input runs nothing";

    m_model.setTryInput(QStringLiteral("  "));
    EXPECT_TRUE(m_model.canRun()) << "blanks are an input";
    m_model.runTry();
    EXPECT_TRUE(m_model.running());
    EXPECT_FALSE(m_model.canRun());
    EXPECT_EQ(m_model.runTitle(), QStringLiteral("Running\u2026"));
    // Return in the field during a run starts another.
    m_model.runTry();
    ASSERT_EQ(m_held.size(), 2u);

    runHeld(0);
    EXPECT_FALSE(m_model.running()) << "each run clears running when it ends";
    EXPECT_EQ(m_model.tryOutput(), QStringLiteral("answer 1"));
    ASSERT_FALSE(m_asked.isEmpty());
    EXPECT_TRUE(m_asked.front().startsWith(QStringLiteral("Input:   \n"))) << "run as typed";
    runHeld(0);
    EXPECT_EQ(m_model.tryOutput(), QStringLiteral("answer 2"));
    EXPECT_EQ(m_model.runTitle(), QStringLiteral("Run"));
}

TEST_F(CustomToolsCardModelTest, TryingAnotherToolStartsCleanAndDropsTheOldAnswer)
{
    addStored(QStringLiteral("One"));
    addStored(QStringLiteral("Two"));
    m_model.reload();
    settle();
    auto trying = [this](int row) { return m_model.tools()->data(m_model.tools()->index(row), CustomToolListModel::TryingRole).toBool(); };

    m_model.tryTool(0);
    m_model.setTryInput(QStringLiteral("topic"));
    m_model.runTry();
    settle();
    EXPECT_TRUE(m_model.hasOutput());

    m_model.setTryInput(QStringLiteral("again"));
    m_model.runTry();
    QSignalSpy changed(m_model.tools(), &QAbstractItemModel::dataChanged);
    m_model.tryTool(1); // moves on while the run works
    EXPECT_EQ(changed.size(), 2) << "only the two rows whose panel moved";
    EXPECT_FALSE(trying(0));
    EXPECT_TRUE(trying(1));
    EXPECT_TRUE(m_model.tryInput().isEmpty());
    EXPECT_FALSE(m_model.hasOutput());
    settle();
    EXPECT_FALSE(m_model.hasOutput()) << "the answer belonged to the panel that moved on";
    EXPECT_FALSE(m_model.running());

    m_model.setTryInput(QStringLiteral("x"));
    m_model.runTry();
    settle();
    m_model.closeTry();
    EXPECT_FALSE(trying(1));
    m_model.tryTool(1);
    EXPECT_TRUE(m_model.tryInput().isEmpty());
    EXPECT_FALSE(m_model.hasOutput()) << "a later Try on the same tool starts clean";
}

TEST_F(CustomToolsCardModelTest, WithoutAnOpenStoreTheListStaysAndNothingIsStored)
{
    addStored(QStringLiteral("Kept"));
    m_model.reload();
    settle();

    m_open = false;
    m_model.reload();
    m_model.addTemplate(0);
    m_model.remove(0);
    m_model.tryTool(0);
    m_model.setTryInput(QStringLiteral("topic"));
    m_model.runTry();
    EXPECT_FALSE(m_model.running());
    m_model.newTool();
    EXPECT_TRUE(m_model.editor()->shown()) << "the editor still opens";
    m_model.editor()->setName(QStringLiteral("n"));
    m_model.editor()->setPrompt(QStringLiteral("p"));
    m_model.editor()->save();
    settle();
    EXPECT_FALSE(m_model.editor()->shown());
    EXPECT_EQ(names(), QStringList{QStringLiteral("Kept")});
    EXPECT_EQ(stored().size(), 1);
}

} // namespace
} // namespace tavrik
