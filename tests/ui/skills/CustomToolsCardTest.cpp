// The custom tools card offscreen over a real store: the rows with their
// callable names, the try panel under the tool being tried, and the editor
// sheet. With TAVRIK_WRITE_REFERENCE=1 it writes its pictures, light and
// dark, to tests/ui/reference/skills/ for review.
#include "ui/skills/CustomToolsCardModel.h"

#include "database/Database.h"
#include "database/DatabaseTestSupport.h"
#include "database/SkillStore.h"
#include "support/QuickClick.h"
#include "ui/meetings/MeetingsUiSupport.h"

#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(Tavrik_SkillsPlugin)

namespace tavrik {
namespace {

class CustomToolsCardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_db = std::make_shared<Database>(m_dir.filePath(QStringLiteral("tavrik.sqlite")), testing::randomKey());
        CustomToolsCardModel::Services services;
        services.database = [this] { return m_db; };
        services.runner = [](std::function<void()> work) { work(); };
        services.runServices = [] {
            customtools::RunServices run;
            run.respond = [](const QString&, const QString&) -> std::optional<QString> {
                return QStringLiteral("You reviewed the release checklist twice and left one question open about the "
                                      "migration order [1]. The design review moved to Thursday [2].");
            };
            return run;
        };
        m_model = std::make_unique<CustomToolsCardModel>(std::move(services));
    }

    void TearDown() override
    {
        if (m_view)
            m_view->setParentItem(nullptr);
        m_view.reset();
    }

    void store(const QString& name, const QString& description, int lookbackHours, int minute)
    {
        CustomToolRecord tool;
        tool.name = name;
        tool.description = description;
        tool.prompt = QStringLiteral("Answer about {{input}}");
        tool.lookbackHours = lookbackHours;
        tool.createdAt = QDateTime(QDate(2026, 3, 2), QTime(9, minute), Qt::UTC);
        m_db->skills().saveCustomTool(tool);
    }

    void show(int height = 560)
    {
        m_view = test::createView(m_engine, "import Tavrik.Skills\nCustomToolsCard {}",
                                  {{QStringLiteral("model"), QVariant::fromValue<QObject*>(m_model.get())}});
        ASSERT_TRUE(m_view);
        m_window.resize(680, height);
        m_window.setColor(DS::instance()->background());
        m_view->setParentItem(m_window.contentItem());
        m_view->setPosition({20, 20});
        m_view->setWidth(640);
        m_window.show();
        test::settle();
    }

    QList<QQuickItem*> rows() { return test::findAllVisible(m_window.contentItem(), "toolRow"); }
    QQuickItem* find(const char* name) { return test::findVisible(m_window.contentItem(), name); }
    QQuickItem* findIn(QQuickItem* root, const char* name) { return test::findVisible(root, name); }

    // Keys to the focused item, as typed.
    void type(const char* text)
    {
        for (const char* c = text; *c; ++c)
            QTest::keyClick(&m_window, *c);
        test::settle();
    }

    void click(QQuickItem* item)
    {
        ASSERT_TRUE(item);
        test::pressAndRelease(m_window, *item);
        test::settle();
    }

    QTemporaryDir m_dir;
    std::shared_ptr<Database> m_db;
    std::unique_ptr<CustomToolsCardModel> m_model;
    QQmlEngine m_engine;
    QQuickWindow m_window;
    std::unique_ptr<QQuickItem> m_view;
};

TEST_F(CustomToolsCardTest, ListsTheToolsOnAppearAndTriesOneUnderItsRow)
{
    store(QStringLiteral("Status update"), QStringLiteral("What I worked on, for a standup or a status message"), 24, 0);
    store(QStringLiteral("Status update"), QStringLiteral("The same template, added twice"), 168, 1);
    store(QStringLiteral("Decisions"), QString(), 6, 2);
    show(); // appearing reloads
    ASSERT_TRUE(test::waitFor([&] { return rows().size() == 3; }));

    const QString first = findIn(rows()[0], "callableName")->property("text").toString();
    const QString second = findIn(rows()[1], "callableName")->property("text").toString();
    EXPECT_EQ(first, QStringLiteral("custom_status_update"));
    EXPECT_NE(first, second) << "each row shows the name AI clients call";
    EXPECT_EQ(findIn(rows()[1], "lookback")->property("text").toString(), QStringLiteral("7 d"));
    EXPECT_FALSE(find("tryPanel"));
    test::writeReference(m_window, "skills", "custom-tools");

    click(findIn(rows()[0], "tryButton"));
    QQuickItem* panel = find("tryPanel");
    ASSERT_TRUE(panel);
    EXPECT_TRUE(rows()[0]->isAncestorOf(panel)) << "the panel opens under the row tried";
    QQuickItem* run = find("runButton");
    EXPECT_FALSE(run->isEnabled()) << "no input yet";
    QQuickItem* input = find("tryInput");
    input->forceActiveFocus();
    type("release");
    EXPECT_EQ(m_model->tryInput(), QStringLiteral("release"));
    EXPECT_TRUE(run->isEnabled());
    QTest::keyClick(&m_window, Qt::Key_Return); // Return runs like the button
    ASSERT_TRUE(test::waitFor([&] { return find("tryOutput") != nullptr; }));
    EXPECT_TRUE(find("tryOutputText")->property("text").toString().startsWith(QStringLiteral("You reviewed")));
    test::writeReference(m_window, "skills", "custom-tools-trying");

    click(findIn(rows()[2], "deleteButton"));
    ASSERT_TRUE(test::waitFor([&] { return rows().size() == 2; })) << "deleted at once, without a confirmation";
    EXPECT_EQ(m_db->skills().customTools().size(), 2);
    EXPECT_TRUE(find("tryPanel")) << "the panel stays with the tool still tried";
}

TEST_F(CustomToolsCardTest, TheEditorSheetSavesAndEscapeStoresNothing)
{
    show(720); // the whole sheet in the picture
    click(find("newToolButton"));
    QQuickItem* sheetTitle = find("editorTitle");
    ASSERT_TRUE(sheetTitle);
    EXPECT_EQ(sheetTitle->property("text").toString(), QStringLiteral("New tool"));
    EXPECT_FALSE(find("saveButton")->isEnabled());
    QObject* sheet = m_view->findChild<QObject*>(QStringLiteral("toolEditorSheet"));
    ASSERT_TRUE(sheet);
    EXPECT_GE(sheet->property("height").toDouble(), sheet->property("contentHeight").toDouble())
        << "the sheet's background surrounds its content";
    type("Open questions"); // the name field has the focus
    m_model->editor()->setDescription(QStringLiteral("Questions I asked and never closed"));
    m_model->editor()->setPrompt(QStringLiteral("List the open questions about {{input}}, newest first."));
    test::settle();
    EXPECT_TRUE(find("saveButton")->isEnabled());
    test::writeReference(m_window, "skills", "custom-tool-editor");

    QTest::keyClick(&m_window, Qt::Key_Escape);
    test::settle();
    EXPECT_FALSE(m_model->editor()->shown());
    EXPECT_FALSE(find("editorTitle"));
    EXPECT_TRUE(m_db->skills().customTools().isEmpty());

    click(find("newToolButton"));
    type("Open questions");
    EXPECT_EQ(m_model->editor()->name(), QStringLiteral("Open questions")) << "the field starts empty again";
    m_model->editor()->setPrompt(QStringLiteral("List them"));
    test::settle();
    click(find("lookbackPicker")->childItems().front()->childItems().front()); // "6 h"
    EXPECT_EQ(m_model->editor()->lookbackHours(), 6);
    click(find("saveButton"));
    EXPECT_FALSE(find("editorTitle"));
    ASSERT_TRUE(test::waitFor([&] { return rows().size() == 1; }));
    EXPECT_EQ(m_db->skills().customTools().front().lookbackHours, 6);

    click(findIn(rows()[0], "editButton"));
    ASSERT_TRUE(find("editorTitle"));
    EXPECT_EQ(find("editorTitle")->property("text").toString(), QStringLiteral("Edit tool"));
}

} // namespace
} // namespace tavrik

TAVRIK_QML_TEST_MAIN()
