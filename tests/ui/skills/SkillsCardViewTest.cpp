// The skills card and its editor sheet offscreen, over a real store. With
// TAVRIK_WRITE_REFERENCE=1 it also writes their pictures, light and dark, to
// tests/ui/reference/skills/ for review.
#include "ui/skills/SkillsCardModel.h"

#include "database/DatabaseFixture.h"
#include "database/SkillStore.h"
#include "skills/SkillBuilder.h"
#include "support/QuickClick.h"
#include "ui/meetings/MeetingsUiSupport.h"
#include "ui/skills/SkillEditorModel.h"

#include <QStyleHints>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Tavrik_SkillsPlugin)

namespace tavrik {
namespace {

using namespace Qt::StringLiterals;

class SkillsCardViewTest : public test::DatabaseFixture {
protected:
    void SetUp() override
    {
        DatabaseFixture::SetUp();
        // A steady text cursor, so pictures of a focused field do not depend
        // on when the blink was caught.
        QGuiApplication::styleHints()->setCursorFlashTime(0);
        m_shared = std::shared_ptr<Database>(&db(), [](Database*) {});
        SkillsCardModel::Services services;
        services.database = [this] { return m_shared; };
        services.build = [](Database& database, const QDateTime& start, const QDateTime& end) {
            return SkillBuilder::build(database, start, end, {});
        };
        services.background = [](std::function<void()> work) { work(); };
        services.clock = &m_clock;
        services.timeZone = QTimeZone::utc();
        services.locale = QLocale(QLocale::English, QLocale::UnitedStates);
        m_model = std::make_unique<SkillsCardModel>(std::move(services));
    }

    void TearDown() override
    {
        if (m_view)
            m_view->setParentItem(nullptr);
        m_view.reset();
    }

    void store(const QString& name, const QString& description, const QString& body, int updatedMinutes)
    {
        SkillRecord skill{std::nullopt,      name, description, body, u"kitty, Firefox"_s, at(-60), at(0), at(updatedMinutes),
                          at(updatedMinutes)};
        db().skills().saveSkill(skill);
    }

    void show(QSize size = {600, 420})
    {
        m_view =
            test::createView(m_engine, "import Tavrik.Skills\nSkillsCard {}", {{u"model"_s, QVariant::fromValue<QObject*>(m_model.get())}});
        ASSERT_TRUE(m_view);
        m_window.resize(size);
        m_window.setColor(DS::instance()->background());
        m_view->setParentItem(m_window.contentItem());
        m_view->setPosition({20, 20});
        m_view->setWidth(560);
        m_window.show();
        test::settle(); // appearing reloads
    }

    QQuickItem* visible(const char* name) const { return test::findVisible(m_view.get(), name); }
    QQuickItem* inSheet(const char* name) const { return test::findVisible(m_window.contentItem(), name); }

    std::shared_ptr<Database> m_shared;
    ManualClock m_clock{at(0)};
    std::unique_ptr<SkillsCardModel> m_model;
    QQmlEngine m_engine;
    QQuickWindow m_window;
    std::unique_ptr<QQuickItem> m_view;
};

TEST_F(SkillsCardViewTest, WithoutSkillsOnlyTheBuildsShow)
{
    show({600, 200});
    ASSERT_TRUE(visible("noSkills"));
    EXPECT_TRUE(visible("buildLastHour"));
    EXPECT_FALSE(visible("exportClaudeCode"));
    EXPECT_FALSE(visible("exportCodex"));
    EXPECT_FALSE(visible("status"));
    test::writeReference(m_window, "skills", "empty");

    // An idle hour: the status line says so, both builds stay usable.
    test::pressAndRelease(m_window, *visible("buildLastHour"));
    ASSERT_TRUE(test::waitFor([&] { return visible("status") != nullptr; }));
    EXPECT_EQ(visible("status")->property("text").toString(), u"Nothing recorded in that period."_s);
    EXPECT_TRUE(visible("buildLastHour")->isEnabled());
    EXPECT_TRUE(visible("buildYesterday")->isEnabled());
}

TEST_F(SkillsCardViewTest, ARowTapShowsItsStepsAndEditOpensTheSheet)
{
    store(u"Triage the inbox"_s, u"Sort new mail into today, later and never."_s,
          u"## Steps\n1. Open the inbox\n2. Archive newsletters\n"_s, -20);
    store(u"Release a build"_s, u"Tag, build and upload a release from the terminal."_s,
          u"## When to use\nWhen a release is due.\n\n## Steps\n1. make release\n2. git tag v1.2\n3. Upload the archive\n"_s, -10);
    show({600, 440});
    ASSERT_EQ(test::findAllVisible(m_view.get(), "skillToggle").size(), 2);
    EXPECT_TRUE(visible("exportClaudeCode"));
    EXPECT_FALSE(visible("noSkills"));
    EXPECT_FALSE(visible("skillBody"));

    test::pressAndRelease(m_window, *test::findAllVisible(m_view.get(), "skillToggle").front());
    ASSERT_TRUE(test::waitFor([&] { return visible("skillBody") != nullptr; }));
    EXPECT_TRUE(visible("skillBody")->property("text").toString().startsWith(u"## When to use"_s));
    test::writeReference(m_window, "skills", "expanded");

    m_window.resize(680, 560);
    test::pressAndRelease(m_window, *test::findAllVisible(m_view.get(), "skillEdit").front());
    ASSERT_TRUE(test::waitFor([&] { return inSheet("skillSave") != nullptr; }));
    EXPECT_TRUE(m_model->editor()->isOpen());
    EXPECT_EQ(inSheet("skillName")->property("text").toString(), u"Release a build"_s);
    EXPECT_TRUE(inSheet("skillSave")->isEnabled());
    test::writeReference(m_window, "skills", "editor");

    m_model->editor()->setName(u"  "_s);
    EXPECT_FALSE(inSheet("skillSave")->isEnabled());

    // Escape closes the sheet and saves nothing.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&m_window, &escape);
    ASSERT_TRUE(test::waitFor([&] { return !m_model->editor()->isOpen(); }));
    EXPECT_EQ(db().skills().skills().front().name, u"Release a build"_s);
}

} // namespace
} // namespace tavrik

TAVRIK_QML_TEST_MAIN()
