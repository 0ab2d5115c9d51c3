// The Memory page's cards and the search by meaning card offscreen over a
// real store: what each shows in its states, and the clicks that reach the
// models. With TAVRIK_WRITE_REFERENCE=1 it also writes their pictures, light
// and dark, to tests/ui/reference/connect/<card>/ for review.
#include "ui/connect/DigestsCardModel.h"
#include "ui/connect/LearnedCardModel.h"
#include "ui/connect/ProfileCardModel.h"
#include "ui/connect/SemanticSearchCardModel.h"
#include "ui/connect/WatchListCardModel.h"
#include "ui/meetings/MeetingsUiSupport.h"
#include "ui/settings/CardTestSupport.h"

#include "database/Database.h"
#include "database/DatabaseTestSupport.h"
#include "database/HistoryStore.h"
#include "models/LocalModel.h"
#include "support/HeldWork.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

Q_IMPORT_QML_PLUGIN(Tavrik_ConnectPlugin)

namespace tavrik {
namespace {

using namespace Qt::Literals::StringLiterals;

const QTimeZone kIstanbul("Europe/Istanbul");
const Calendar kCalendar{kIstanbul, Qt::Monday};
const QDateTime kNow(QDate(2025, 3, 12), QTime(15, 0), kIstanbul);
const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);

class MemoryCardsViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QLocale::setDefault(kEnglish);
        m_db = std::make_shared<Database>(m_dir.filePath(u"tavrik.sqlite"_s), testing::randomKey());
    }

    void TearDown() override
    {
        if (m_view)
            m_view->setParentItem(nullptr);
    }

    template <class Services>
    Services services()
    {
        Services s;
        s.database = [this] { return m_db; };
        s.background = m_held.runner();
        return s;
    }

    void settle()
    {
        m_held.run();
        relayout();
    }

    // The window follows the card's height, as the page's column lets it.
    void relayout()
    {
        QCoreApplication::processEvents();
        m_window.grabWindow();
        if (m_view)
            m_window.resize(kWidth, int(m_view->implicitHeight()) + 32);
        m_window.grabWindow();
    }

    // The card over `model`, which the fixture keeps until after the view.
    template <class Model>
    Model& show(const char* type, std::unique_ptr<Model> model)
    {
        Model& shown = *model;
        m_card = std::move(model);
        const QByteArray document = "import Tavrik.Connect\n" + QByteArray(type) + " {}";
        m_view = test::createView(m_engine, document.constData(), {{u"model"_s, QVariant::fromValue<QObject*>(&shown)}});
        if (m_view) {
            test::placeCard(m_window, *m_view, QSize(kWidth, 400));
            settle();
        }
        return shown;
    }

    QQuickItem* find(const char* name) { return test::findVisible(m_window.contentItem(), name); }

    QStringList texts(const char* name)
    {
        QStringList found;
        for (QQuickItem* item : test::findAllVisible(m_window.contentItem(), name))
            found << item->property("text").toString();
        return found;
    }

    void click(QQuickItem* item)
    {
        ASSERT_TRUE(item);
        test::clickCentre(m_window, *item);
        settle();
    }

    void saveDigest(int daysBack, const QString& headline, const QString& highlights)
    {
        DigestRecord digest;
        digest.day = QDateTime(kNow.date().addDays(-daysBack), QTime(0, 0), kIstanbul);
        digest.headline = headline;
        digest.summary = u"Mostly spent in the editor on the settings window, with a long review call in the afternoon."_s;
        digest.highlights = highlights;
        digest.generatedAt = kNow;
        m_db->history().saveDigest(digest);
    }

    static constexpr int kWidth = 600;
    QTemporaryDir m_dir;
    std::shared_ptr<Database> m_db;
    ManualClock m_clock{kNow};
    LocalModel m_model;
    test::HeldWork m_held;
    // The settings the cards show, held here so they outlive the views.
    bool m_on = true;
    QStringList m_terms;
    QQmlEngine m_engine;
    QQuickWindow m_window;
    std::unique_ptr<QObject> m_card;
    std::unique_ptr<QQuickItem> m_view;
};

TEST_F(MemoryCardsViewTest, DigestsCardOpensAnEntryAndShowsTheWritingState)
{
    auto s = services<DigestsCardModel::Services>();
    s.clock = &m_clock;
    s.calendar = [] { return kCalendar; };
    s.dailyDigest = {[this] { return m_on; }, [this](bool on) { m_on = on; }};
    s.model = &m_model;
    // A day with nothing recorded.
    s.writer = []() -> DigestsCardModel::DigestWriter { return [](const QDateTime&) { return std::optional<DigestRecord>(); }; };
    DigestsCardModel& model = show("DigestsCard", std::make_unique<DigestsCardModel>(std::move(s)));
    ASSERT_TRUE(m_view);
    EXPECT_EQ(texts("noDigestsNote"), QStringList{u"No digests yet."_s});
    EXPECT_EQ(texts("writerBadge"), QStringList{u"Extractive (no model)"_s}) << "the badge shows on an empty store too";
    test::writeReference(m_window, "connect/DigestsCard", "empty");

    saveDigest(0, u"Settings window and a review call"_s, u"Finished the memory cards\n\nReviewed the storage page\n"_s);
    saveDigest(1, u"Planning the release"_s, u"Wrote the release notes"_s);
    saveDigest(9, u"A quiet day"_s, {});
    model.load();
    settle();
    EXPECT_TRUE(texts("noDigestsNote").isEmpty());
    ASSERT_EQ(texts("digestHeadline").size(), 3);
    click(test::findAllVisible(m_window.contentItem(), "digestRow").at(0));
    EXPECT_EQ(texts("digestHighlight"), (QStringList{u"\u2022 Finished the memory cards"_s, u"\u2022 Reviewed the storage page"_s}));
    EXPECT_EQ(find("digestChevron")->property("symbol").toString(), u"chevron.up"_s);
    test::writeReference(m_window, "connect/DigestsCard", "opened");

    // The switch off keeps the buttons working.
    click(find("digestSwitch"));
    EXPECT_FALSE(m_on);
    // Clicked without running the write, which waits meanwhile.
    test::clickCentre(m_window, *find("digestYesterdayButton"));
    EXPECT_EQ(find("digestYesterdayButton")->property("text").toString(), u"Writing\u2026"_s);
    EXPECT_FALSE(find("digestYesterdayButton")->isEnabled());
    EXPECT_FALSE(find("digestTodayButton")->isEnabled());
    test::writeReference(m_window, "connect/DigestsCard", "writing");
    settle();
    EXPECT_EQ(texts("digestStatus"), QStringList{DigestsCardModel::kNothingRecorded});
    EXPECT_EQ(find("digestYesterdayButton")->property("text").toString(), u"Digest yesterday"_s);
    test::writeReference(m_window, "connect/DigestsCard", "nothing-recorded");
}

TEST_F(MemoryCardsViewTest, ProfileCardListsFactsAndForgetsOne)
{
    m_db->history().addProfileNote({u"Works on Tavrik, a memory app for Linux desktops"_s}, u"digest"_s, m_clock);
    m_clock.setNow(kNow.addSecs(60));
    m_db->history().addProfileNote({u"Prefers short answers"_s}, u"you"_s, m_clock);
    auto s = services<ProfileCardModel::Services>();
    s.learnsAboutUser.read = [] { return true; };
    ProfileCardModel& model = show("ProfileCard", std::make_unique<ProfileCardModel>(std::move(s)));
    ASSERT_TRUE(m_view);
    EXPECT_EQ(texts("factText"), (QStringList{u"Prefers short answers"_s, u"Works on Tavrik, a memory app for Linux desktops"_s}));
    EXPECT_EQ(texts("factSource"), (QStringList{u"you"_s, u"digest"_s}));
    EXPECT_EQ(find("profileNote"), nullptr);
    model.setDraft(u"abcde"_s);
    relayout();
    EXPECT_FALSE(find("addFactButton")->isEnabled());
    model.setDraft(u"Short"_s);
    test::writeReference(m_window, "connect/ProfileCard", "facts");

    click(find("forgetFactButton"));
    EXPECT_EQ(texts("factText"), QStringList{u"Works on Tavrik, a memory app for Linux desktops"_s});
    click(find("forgetFactButton"));
    EXPECT_EQ(texts("profileNote"), QStringList{u"Nothing learned yet. Facts appear after the first digest."_s});
    model.setDraft({});
    relayout();
    test::writeReference(m_window, "connect/ProfileCard", "empty");
}

TEST_F(MemoryCardsViewTest, LearnedCardAsksBeforeForgetting)
{
    m_db->history().addProfileNote({u"Prefers short answers"_s}, u"you"_s);
    m_db->history().recordAsk(u"What shipped?"_s, u"The release"_s);
    LearnedCardModel& model = show("LearnedCard", std::make_unique<LearnedCardModel>(services<StoreCardServices>()));
    ASSERT_TRUE(m_view);
    EXPECT_EQ(texts("learnedCounts"),
              QStringList{u"1 fact about you \u00B7 0 daily digests \u00B7 0 skills \u00B7 0 workflow outputs \u00B7 1 question"_s});
    test::writeReference(m_window, "connect/LearnedCard", "counts");

    click(find("forgetLearnedButton"));
    m_window.resize(kWidth, 320); // room for the sheet
    test::settle();
    ASSERT_TRUE(find("confirmTitle"));
    EXPECT_EQ(find("confirmTitle")->property("text").toString(), u"Forget everything Tavrik learned?"_s);
    test::writeReference(m_window, "connect/LearnedCard", "confirm");
    click(find("confirmAccept"));
    test::settle();
    EXPECT_EQ(find("confirmTitle"), nullptr);
    settle();
    EXPECT_EQ(model.counts(), LearnedCounts{});
}

TEST_F(MemoryCardsViewTest, WatchListCardRemovesARowAndWarnsWhileNotificationsAreOff)
{
    QStringList& terms = m_terms;
    bool& notifications = m_on;
    terms = {u"Acme Corp"_s, u"JIRA-142"_s, u"Segmentation fault"_s};
    notifications = false;
    WatchListCardModel& model =
        show("WatchListCard",
             std::make_unique<WatchListCardModel>(WatchListCardModel::Services{
                 [this] { return m_terms; }, [this](const QStringList& list) { m_terms = list; }, [this] { return m_on; }}));
    ASSERT_TRUE(m_view);
    EXPECT_EQ(texts("termText"), terms);
    EXPECT_TRUE(find("notificationsNotice"));
    test::writeReference(m_window, "connect/WatchListCard", "notifications-off");

    click(test::findAllVisible(m_window.contentItem(), "removeTermButton").at(1));
    EXPECT_EQ(terms, (QStringList{u"Acme Corp"_s, u"Segmentation fault"_s}));
    notifications = true;
    model.noteSettingsChanged();
    relayout();
    EXPECT_EQ(find("notificationsNotice"), nullptr);
    EXPECT_FALSE(find("addTermButton")->isEnabled());
    test::writeReference(m_window, "connect/WatchListCard", "terms");
}

TEST_F(MemoryCardsViewTest, SemanticSearchCardShowsTheLine)
{
    auto s = services<SemanticSearchCardModel::Services>();
    bool& on = m_on;
    s.semanticSearch = {[this] { return m_on; }, [this](bool value) { m_on = value; }};
    bool installed = false;
    s.installed = [&installed] { return installed; };
    SemanticSearchCardModel& model = show("SemanticSearchCard", std::make_unique<SemanticSearchCardModel>(std::move(s)));
    ASSERT_TRUE(m_view);
    // The setting is on, but nothing runs without the model: the switch says off.
    EXPECT_EQ(texts("semanticStatus"), QStringList{u"Download the model above to turn it on. Until then search matches words only."_s});
    EXPECT_FALSE(find("semanticSwitch")->property("checked").toBool());
    EXPECT_FALSE(find("semanticSwitch")->isEnabled());
    test::writeReference(m_window, "connect/SemanticSearchCard", "no-model");

    installed = true;
    model.noteModelsChanged();
    relayout();
    EXPECT_TRUE(find("semanticSwitch")->property("checked").toBool());
    click(find("semanticSwitch"));
    EXPECT_FALSE(on);
    EXPECT_EQ(texts("semanticStatus"), QStringList{u"Off. Search matches words only."_s});
}

} // namespace
} // namespace tavrik

TAVRIK_QML_TEST_MAIN()
