// The search panel's view over a real store, offscreen: typing reaches the
// field and lists rows under their days, clicks select and reveal, the
// answer block follows an ask, and the result area follows the phase. With
// TAVRIK_WRITE_REFERENCE=1 it also writes the panel, light and dark, to
// tests/ui/reference/search/ for review.
#include "ui/search/PreviewImages.h"
#include "ui/search/SearchViewModel.h"

#include "database/CaptureStore.h"
#include "database/Database.h"
#include "database/DatabaseTestSupport.h"
#include "database/HistoryStore.h"
#include "models/LocalModel.h"
#include "platform/audio/AudioCaptureFake.h"
#include "platform/clipboard/ClipboardWriter.h"
#include "support/QuickClick.h"
#include "ui/design/ControlStyle.h"
#include "ui/design/DesignSystem.h"
#include "ui/design/WindowVisibility.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

#include <deque>
#include <functional>

#include <sys/stat.h>

Q_IMPORT_QML_PLUGIN(Tavrik_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Tavrik_Design_StylePlugin)
Q_IMPORT_QML_PLUGIN(Tavrik_SearchPlugin)

namespace tavrik {
namespace {

using namespace std::chrono_literals;

const QTimeZone kBerlin("Europe/Berlin");

QDateTime at(int day, int hour, int minute = 0)
{
    return QDateTime(QDate(2026, 3, day), QTime(hour, minute), kBerlin);
}

void collectTexts(QQuickItem* item, QList<std::pair<QPointF, QString>>& found)
{
    if (!item->isVisible())
        return;
    if (item->inherits("QQuickText") || item->inherits("QQuickTextEdit"))
        found.append({item->mapToScene({}), item->property("text").toString()});
    for (QQuickItem* child : item->childItems())
        collectTexts(child, found);
}

// Every visible text under `item`, top to bottom, then left to right.
QStringList texts(QQuickItem* item)
{
    QList<std::pair<QPointF, QString>> found;
    collectTexts(item, found);
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return a.first.y() != b.first.y() ? a.first.y() < b.first.y() : a.first.x() < b.first.x();
    });
    QStringList result;
    for (const auto& [where, text] : found)
        result.append(text);
    return result;
}

// Items under `item` by object name; list delegates are not QObject children.
QList<QQuickItem*> named(QQuickItem* item, const QString& name)
{
    QList<QQuickItem*> found;
    if (item->objectName() == name)
        found.append(item);
    for (QQuickItem* child : item->childItems())
        found << named(child, name);
    return found;
}

bool isA(const QObject* object, const char* qmlType)
{
    return QLatin1String(object->metaObject()->className()).startsWith(QLatin1String(qmlType));
}

class SearchViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        ASSERT_TRUE(m_dir.isValid());
        m_db = std::make_shared<Database>(m_dir.filePath(QStringLiteral("tavrik.sqlite")), testing::randomKey());
        LocalModel::Backends backends;
        backends.cloudConfigured = [this](ModelBackend) { return m_keySaved; };
        backends.background = [](std::function<void()>) {};
        m_local.setBackends(backends);
        PreviewImages::install(m_engine, [] { return nullptr; });
    }
    void TearDown() override
    {
        if (m_root)
            m_root->setParentItem(nullptr);
        m_root.reset();
        m_model.reset();
    }

    // Chooses a back end that can answer (a configured cloud one).
    void chooseAnsweringModel()
    {
        LocalModel::Choice choice;
        choice.backend = ModelBackend::openai;
        m_local.setChoice(choice);
        m_backend = ModelBackend::openai;
    }

    void makeView()
    {
        SearchViewModel::Services services;
        services.database = [this] { return m_storageOpen ? m_db : nullptr; };
        services.clock = &m_clock;
        services.calendar = [] { return Calendar{kBerlin, Qt::Monday}; };
        services.model = &m_local;
        services.ask = [this](const QString&, const std::optional<AskEngine::Window>&, const QList<SearchHit>&, Database&,
                              const QStringList&) { return m_outcome; };
        services.frontApp = [] { return AppEntry{QStringLiteral("org.gnome.terminal"), QStringLiteral("Terminal")}; };
        services.background = [this](std::function<void()> work) { m_pending.push_back(std::move(work)); };
        services.clipboard = std::make_shared<ClipboardWriterFake>();
        services.openRewind = [this](const SearchHit& hit) { m_rewound.append(hit.id); };
        services.modelBackend = [this] { return m_backend; };
        services.setModelBackend = [this](ModelBackend backend) { m_backend = backend; };
        services.openModelSettings = [this] { ++m_modelSettingsOpened; };
        services.isConnected = [](ConnectorKind kind) { return kind == ConnectorKind::slack; };
        services.pasteBack = [](const QString&, const AppEntry&) {};
        services.pasteTypes = m_pasteTypes;
        services.voice.audio = m_microphone;
        services.voice.clock = &m_clock;
        services.voice.background = [this](std::function<void()> work) { m_voiceWork.push_back(std::move(work)); };
        services.voice.transcribe = [](const std::vector<float>&) { return VoiceInput::Transcript{u"budget"_qs, {}}; };
        m_model = std::make_unique<SearchViewModel>(std::move(services));

        QQmlComponent component(&m_engine, QUrl(QStringLiteral("qrc:/qt-project.org/imports/Tavrik/Search/SearchView.qml")));
        // Creating from a component that failed to load crashes in Qt 6.4.
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        m_root.reset(qobject_cast<QQuickItem*>(
            component.createWithInitialProperties({{QStringLiteral("model"), QVariant::fromValue(m_model.get())}})));
        ASSERT_TRUE(m_root) << component.errorString().toStdString();
        m_window.setColor(DS::instance()->background());
        m_root->setParentItem(m_window.contentItem());
        m_root->setSize(QSizeF(900, 680));
        m_window.resize(900, 680);
        m_window.show();
        m_window.requestActivate();
        show();
    }

    // The panel comes up: the model reads its lists and searches again.
    void show()
    {
        m_model->willShow();
        settle();
    }

    // Runs the queued background work and what it posts back, and lets the
    // typing pause pass.
    void settle()
    {
        for (int round = 0; round < 20; ++round) {
            m_clock.advance(SearchViewModel::kDebounce);
            QCoreApplication::processEvents();
            while (!m_pending.empty()) {
                auto work = std::move(m_pending.front());
                m_pending.pop_front();
                work();
            }
            QCoreApplication::processEvents();
        }
    }

    void capture(const QDateTime& when, const QString& text, const QString& app, const QString& title)
    {
        CaptureRecord record;
        record.capturedAt = when;
        record.bundleID = app.toLower();
        record.appName = app;
        record.windowTitle = title;
        record.text = text;
        m_db->captures().insertCapture({record});
    }

    void seed()
    {
        capture(at(10, 11, 40), QStringLiteral("Pricing review: the budget for Q3 stays at the March figure"), QStringLiteral("Firefox"),
                QStringLiteral("Pricing review — Team wiki"));
        capture(at(10, 10, 5), QStringLiteral("budget.xlsx open with the travel budget sheet"), QStringLiteral("LibreOffice"),
                QStringLiteral("budget.xlsx"));
        capture(at(9, 16, 20), QStringLiteral("Standup notes: budget approved, hiring next"), QStringLiteral("Thunderbird"),
                QStringLiteral("Re: standup notes"));
        capture(at(9, 9, 30), QStringLiteral("Reading about budget templates <b>& tips</b>"), QStringLiteral("Firefox"), QString());
    }

    QQuickItem* item(const char* name) const { return m_root->findChild<QQuickItem*>(QLatin1String(name)); }
    bool shown(const char* name) const
    {
        QQuickItem* found = item(name);
        return found && found->isVisible();
    }
    QList<QQuickItem*> rows() const
    {
        QList<QQuickItem*> found;
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            if (!item->isVisible())
                return;
            if (isA(item, "SearchResultRow"))
                found.append(item);
            for (QQuickItem* child : item->childItems())
                walk(child);
        };
        walk(m_root.get());
        std::sort(found.begin(), found.end(), [](QQuickItem* a, QQuickItem* b) { return a->mapToScene({}).y() < b->mapToScene({}).y(); });
        return found;
    }

    void type(const QString& text)
    {
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
            QGuiApplication::sendEvent(&m_window, &press);
            QGuiApplication::sendEvent(&m_window, &release);
        }
        settle();
    }

    // The entries of a menu button's menu, a checked one marked "✓".
    QStringList menuTexts(const char* button) const
    {
        QStringList found;
        auto* menu = item(button)->property("menu").value<QObject*>();
        const int count = menu->property("count").toInt();
        for (int i = 0; i < count; ++i) {
            QQuickItem* entry = nullptr;
            QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, entry), Q_ARG(int, i));
            const QString text = entry->property("text").toString();
            found.append(entry->property("checked").toBool() ? text + u" ✓"_qs : text);
        }
        return found;
    }

    void click(QQuickItem* target)
    {
        test::pressAndRelease(m_window, *target);
        QCoreApplication::processEvents();
    }
    void doubleClick(QQuickItem* target)
    {
        test::doubleClick(m_window, *target);
        QCoreApplication::processEvents();
    }

    QTemporaryDir m_dir;
    std::shared_ptr<Database> m_db;
    bool m_storageOpen = true;
    bool m_pasteTypes = true;
    ManualClock m_clock{at(10, 12)};
    LocalModel m_local;
    ModelBackend m_backend = ModelBackend::builtIn;
    bool m_keySaved = true;
    int m_modelSettingsOpened = 0;
    AskEngine::Outcome m_outcome;
    std::deque<std::function<void()>> m_pending;
    // Dictation's microphone start and transcription, run one at a time.
    std::deque<std::function<void()>> m_voiceWork;
    std::shared_ptr<AudioCaptureFake> m_microphone = std::make_shared<AudioCaptureFake>();
    QList<std::int64_t> m_rewound;
    QQmlEngine m_engine;
    QQuickWindow m_window;
    std::unique_ptr<SearchViewModel> m_model;
    std::unique_ptr<QQuickItem> m_root;
};

TEST_F(SearchViewTest, TypingListsRowsUnderTheirDaysAndClicksSelectAndReveal)
{
    seed();
    makeView();
    ASSERT_FALSE(HasFatalFailure());
    QQuickItem* field = item("searchField");
    EXPECT_TRUE(field->hasActiveFocus()) << "the field takes the focus when the panel shows";
    EXPECT_FALSE(shown("clearButton"));
    EXPECT_FALSE(shown("askButton"));

    type(QStringLiteral("budget"));
    EXPECT_EQ(m_model->query(), u"budget");
    EXPECT_EQ(m_model->phase(), SearchViewModel::Phase::results);
    EXPECT_TRUE(shown("clearButton"));
    EXPECT_FALSE(shown("askButton")) << "no model can answer";

    const QStringList listed = texts(item("results"));
    const qsizetype today = listed.indexOf(u"Today"_qs);
    const qsizetype yesterday = listed.indexOf(u"Yesterday"_qs);
    ASSERT_GE(today, 0) << listed.join(u'|').toStdString();
    ASSERT_GT(yesterday, today);
    EXPECT_GT(listed.indexOf(u"Pricing review — Team wiki"_qs), today);
    EXPECT_LT(listed.indexOf(u"Pricing review — Team wiki"_qs), yesterday);
    EXPECT_GT(listed.indexOf(u"Re: standup notes"_qs), yesterday);
    EXPECT_TRUE(listed.contains(u"Firefox · 11:40 AM"_qs));
    EXPECT_EQ(item("resultCount")->property("text").toString(), u"4 results · 0 ms");

    // Captured markup stays text; the matched word is marked.
    const auto snippets = named(m_root.get(), u"snippet"_qs);
    const auto tips = std::find_if(snippets.begin(), snippets.end(),
                                   [](QQuickItem* snippet) { return snippet->property("text").toString().contains(u"tips"_qs); });
    ASSERT_NE(tips, snippets.end());
    EXPECT_TRUE((*tips)->property("text").toString().contains(u"&lt;b&gt;&amp; tips&lt;/b&gt;"_qs));
    EXPECT_TRUE((*tips)->property("text").toString().contains(u"background-color"_qs));

    const QList<QQuickItem*> shownRows = rows();
    ASSERT_EQ(shownRows.size(), 4);
    ASSERT_TRUE(m_model->selectedID());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(shownRows[i]->property("selected").toBool(), m_model->allHits()[i].id == *m_model->selectedID()) << i;
    click(shownRows[2]);
    EXPECT_EQ(m_model->selectedID(), m_model->allHits()[2].id);
    EXPECT_TRUE(shownRows[2]->property("selected").toBool());
    EXPECT_FALSE(shownRows[0]->property("selected").toBool());
    EXPECT_TRUE(m_rewound.isEmpty());

    doubleClick(shownRows[1]);
    EXPECT_EQ(m_model->selectedID(), m_model->allHits()[1].id);
    EXPECT_EQ(m_rewound, QList<std::int64_t>{m_model->allHits()[1].id});

    // The preview follows the selection.
    EXPECT_TRUE(texts(item("previewPane")).contains(u"budget.xlsx"_qs));
    EXPECT_TRUE(texts(item("hints")).contains(u"Show in Rewind"_qs));

    // Another showing puts the focus back into the field, text and all.
    item("results")->forceActiveFocus();
    ASSERT_FALSE(field->hasActiveFocus());
    show();
    EXPECT_TRUE(field->hasActiveFocus());
    EXPECT_EQ(field->property("text").toString(), u"budget");
}

TEST_F(SearchViewTest, ANewListRedrawsRowsAndDaysWhereTheyStand)
{
    seed();
    makeView();
    ASSERT_FALSE(HasFatalFailure());
    type(QStringLiteral("budget"));
    QList<SearchHit> hits = m_model->allHits();
    ASSERT_EQ(hits.size(), 4);
    const std::int64_t selected = hits[1].id;
    m_model->select(selected);

    // The same rows oldest first, all on an earlier day: each row and its
    // heading change in place, so the drawn ones must follow.
    std::reverse(hits.begin(), hits.end());
    for (qsizetype i = 0; i < hits.size(); ++i)
        hits[i].capturedAt = at(6, 9, int(i));
    m_model->applyHits(hits, false);
    QCoreApplication::processEvents();
    ASSERT_EQ(m_model->groups().size(), 1);
    const QStringList listed = texts(item("results"));
    EXPECT_TRUE(listed.contains(m_model->groups()[0].title)) << listed.join(u'|').toStdString();
    EXPECT_FALSE(listed.contains(u"Today"_qs)) << listed.join(u'|').toStdString();
    EXPECT_FALSE(listed.contains(u"Yesterday"_qs)) << listed.join(u'|').toStdString();

    const QList<QQuickItem*> shownRows = rows();
    ASSERT_EQ(shownRows.size(), 4);
    EXPECT_EQ(m_model->selectedID(), selected) << "a kept row keeps the selection";
    const QList<SearchHit> shownHits = m_model->allHits();
    for (int i = 0; i < 4; ++i) {
        const SearchHit& hit = shownHits[i];
        EXPECT_EQ(shownRows[i]->property("title").toString(), hit.windowTitle.isEmpty() ? hit.appName : hit.windowTitle) << i;
        EXPECT_EQ(shownRows[i]->property("selected").toBool(), hit.id == selected) << i;
    }
}

TEST_F(SearchViewTest, AnAnswerTakesTheTopWithItsSourcesOnceWritten)
{
    seed();
    chooseAnsweringModel();
    makeView();
    ASSERT_FALSE(HasFatalFailure());
    type(QStringLiteral("budget"));
    EXPECT_TRUE(shown("askButton"));
    EXPECT_FALSE(shown("answerBlock"));
    EXPECT_TRUE(shown("suggestions") == false) << "suggestions only in the recent phase";

    m_outcome.hits = m_model->allHits();
    m_outcome.answer = QStringLiteral("The Q3 budget stays at the March figure [1].");
    m_model->ask();
    QCoreApplication::processEvents();
    EXPECT_TRUE(shown("answerBlock"));
    EXPECT_TRUE(shown("skeleton"));
    EXPECT_TRUE(shown("statusSpinner"));
    EXPECT_FALSE(shown("actions"));
    EXPECT_FALSE(shown("sources"));
    EXPECT_FALSE(item("askButton")->isEnabled());
    EXPECT_EQ(item("question")->property("text").toString(), u"budget");

    settle();
    EXPECT_FALSE(shown("skeleton"));
    EXPECT_FALSE(shown("statusSpinner"));
    EXPECT_EQ(item("answer")->property("text").toString(), m_outcome.answer);
    EXPECT_TRUE(shown("actions"));
    const QStringList actions = texts(item("actions"));
    EXPECT_TRUE(actions.contains(u"Paste into Terminal"_qs)) << actions.join(u'|').toStdString();
    EXPECT_TRUE(actions.contains(u"Send to"_qs));
    EXPECT_EQ(menuTexts("sendMenu"), QStringList{u"Slack"_qs}) << "only the connected apps";
    const QStringList chips = texts(item("sources"));
    ASSERT_EQ(chips.size(), 4);
    EXPECT_EQ(chips[0], u"1  Firefox · 11:40 AM");
    EXPECT_EQ(texts(item("footer")), QStringList{u"OpenAI · the question and these memories were sent to OpenAI"_qs});
    EXPECT_TRUE(shown("results")) << "the memories it used stay listed below";
}

// A desktop that lets no app type into another (Wayland): the button says it
// only copies.
TEST_F(SearchViewTest, WhereNoAppTypesIntoAnotherThePasteButtonOnlyCopies)
{
    m_pasteTypes = false;
    seed();
    chooseAnsweringModel();
    makeView();
    ASSERT_FALSE(HasFatalFailure());
    type(QStringLiteral("budget"));
    m_outcome.hits = m_model->allHits();
    m_outcome.answer = QStringLiteral("The Q3 budget stays at the March figure [1].");
    m_model->ask();
    settle();
    const QStringList actions = texts(item("actions"));
    EXPECT_TRUE(actions.contains(u"Copy for Terminal"_qs)) << actions.join(u'|').toStdString();
    EXPECT_FALSE(actions.contains(u"Paste into Terminal"_qs));
}

TEST_F(SearchViewTest, TheResultAreaFollowsThePhase)
{
    chooseAnsweringModel();
    makeView();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(m_model->phase(), SearchViewModel::Phase::empty);
    EXPECT_TRUE(shown("emptyState"));
    EXPECT_FALSE(shown("mainContent"));

    seed();
    show();
    EXPECT_EQ(m_model->phase(), SearchViewModel::Phase::recent);
    EXPECT_TRUE(shown("mainContent"));
    EXPECT_TRUE(shown("suggestions"));
    EXPECT_EQ(item("resultCount")->property("text").toString(), u"Latest 4");

    type(QStringLiteral("zebra"));
    EXPECT_EQ(m_model->phase(), SearchViewModel::Phase::noResults);
    EXPECT_TRUE(shown("noResultsState"));
    EXPECT_TRUE(texts(item("noResultsState")).contains(u"Ask Tavrik anyway"_qs));
    EXPECT_EQ(item("resultCount")->property("text").toString(), QString());

    m_storageOpen = false;
    show();
    EXPECT_EQ(m_model->phase(), SearchViewModel::Phase::failed);
    EXPECT_TRUE(shown("failedState"));
    EXPECT_TRUE(texts(item("failedState")).contains(u"Tavrik's memory is not open."_qs));
    EXPECT_FALSE(shown("statusSpinner"));
    for (const char* other : {"emptyState", "noResultsState", "searchingState", "mainContent"})
        EXPECT_FALSE(shown(other)) << other;
}

// The menus and chips list what their parts hold and follow them: the apps
// seen, the back ends with the chosen one checked, the example and recent
// questions (a chip asks its question), and the dictation button's phases.
TEST_F(SearchViewTest, MenusChipsAndTheDictationButtonFollowTheirParts)
{
    chooseAnsweringModel();
    seed();
    m_db->history().recordAsk(QStringLiteral("what stays in the budget"), QStringLiteral("The March figure."), m_clock);
    makeView();
    ASSERT_FALSE(HasFatalFailure());

    EXPECT_EQ(menuTexts("appMenu"), (QStringList{u"All apps"_qs, QString(), u"Firefox"_qs, u"LibreOffice"_qs, u"Thunderbird"_qs}));
    EXPECT_EQ(menuTexts("modelMenu"),
              (QStringList{u"System model"_qs, u"Tavrik model"_qs, u"Claude"_qs, u"OpenAI ✓"_qs, u"Ollama"_qs, QString(), u"Models…"_qs}));
    m_model->modelMenu()->choose(2);
    EXPECT_EQ(menuTexts("modelMenu").mid(0, 5),
              (QStringList{u"System model"_qs, u"Tavrik model"_qs, u"Claude ✓"_qs, u"OpenAI"_qs, u"Ollama"_qs}));
    chooseAnsweringModel();
    show();

    // The model menu open holds the keys (Escape closes it, not the panel),
    // and closes with the panel.
    auto* modelMenu = item("modelMenu")->property("menu").value<QObject*>();
    click(item("modelMenu"));
    ASSERT_TRUE(modelMenu->property("opened").toBool() || modelMenu->property("visible").toBool());
    EXPECT_TRUE(popupHasFocus(m_window));
    m_window.hide();
    QCoreApplication::processEvents();
    EXPECT_FALSE(modelMenu->property("visible").toBool());
    m_window.show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(modelMenu->property("visible").toBool()) << "back with the panel";
    EXPECT_FALSE(popupHasFocus(m_window));

    ASSERT_TRUE(shown("suggestions"));
    const QStringList suggested = texts(item("suggestions"));
    EXPECT_TRUE(suggested.contains(u"Draft my standup"_qs)) << suggested.join(u" | ").toStdString();
    EXPECT_TRUE(suggested.contains(u"Recent"_qs));
    QQuickItem* recent = nullptr;
    for (QQuickItem* chip : named(item("suggestions"), QString()))
        if (isA(chip, "DSChip") && chip->property("text").toString() == u"what stays in the budget")
            recent = chip;
    ASSERT_TRUE(recent);
    click(recent);
    settle();
    EXPECT_EQ(m_model->query(), u"what stays in the budget");
    EXPECT_EQ(m_model->answer()->question(), u"what stays in the budget") << "a chip asks its question";

    // Dictation: the microphone, the stop button while listening, a spinner
    // while the words are worked out.
    const auto voiceState = [this] {
        return QStringLiteral("%1 %2 %3")
            .arg(shown("voiceButton") ? item("voiceButton")->property("symbol").toString() : u"-"_qs)
            .arg(shown("voiceButton") && item("voiceButton")->property("isOn").toBool() ? u"on"_qs : u"off"_qs)
            .arg(shown("voiceSpinner") ? u"spinning"_qs : u"still"_qs);
    };
    const auto runVoiceWork = [this] {
        while (!m_voiceWork.empty()) {
            auto work = std::move(m_voiceWork.front());
            m_voiceWork.pop_front();
            work();
        }
        QCoreApplication::processEvents();
    };
    EXPECT_EQ(voiceState(), u"mic off still");
    click(item("voiceButton"));
    runVoiceWork();
    ASSERT_EQ(m_model->voice()->phase(), VoiceInput::Phase::Listening);
    EXPECT_EQ(voiceState(), u"stop.circle.fill on still");
    ASSERT_TRUE(m_microphone->feed(AudioSource::Microphone, PcmBuffer::fromFloats(std::vector<float>(32'000, 0.2f), 16'000, 1)));
    click(item("voiceButton"));
    EXPECT_EQ(voiceState(), u"- off spinning");
    runVoiceWork();
    EXPECT_EQ(voiceState(), u"mic off still");
    EXPECT_EQ(m_model->query(), u"budget");
}

// With no model that can answer, nothing offers to ask: the bar says so in
// place of the ask hint, with the way to the models page, and the menu names
// the provider with its missing key. Saving the key brings the offers back.
TEST_F(SearchViewTest, WithoutAModelTheBarLeadsToTheModelsPageInsteadOfOfferingToAsk)
{
    chooseAnsweringModel();
    m_backend = ModelBackend::anthropic;
    m_keySaved = false;
    seed();
    makeView();
    ASSERT_FALSE(HasFatalFailure());
    type(QStringLiteral("budget"));
    EXPECT_FALSE(shown("askHint"));
    EXPECT_FALSE(shown("askButton"));
    ASSERT_TRUE(shown("noModelLine"));
    EXPECT_EQ(item("noModelText")->property("text").toString(), u"No model writes answers yet");
    EXPECT_EQ(menuTexts("modelMenu").at(2), u"Claude, no key yet ✓");
    click(item("noModelButton"));
    EXPECT_EQ(m_modelSettingsOpened, 1);

    m_keySaved = true;
    show();
    EXPECT_TRUE(shown("askHint"));
    EXPECT_TRUE(shown("askButton"));
    EXPECT_FALSE(shown("noModelLine"));
}

// The pictures for review: results, an answer, an empty memory and a search
// with no model to answer, in both appearances.
TEST_F(SearchViewTest, ReferencePictures)
{
    if (qEnvironmentVariableIntValue("TAVRIK_WRITE_REFERENCE") != 1)
        GTEST_SKIP() << "set TAVRIK_WRITE_REFERENCE=1 to write them";
    const QString folder = QString::fromUtf8(TAVRIK_SOURCE_DIR) + QStringLiteral("/tests/ui/reference/search");
    QDir().mkpath(folder);
    chooseAnsweringModel();
    makeView();
    ASSERT_FALSE(HasFatalFailure());
    const auto write = [&](const char* name) {
        for (const bool dark : {false, true}) {
            DS::instance()->setDarkOverride(dark);
            m_window.setColor(DS::instance()->background());
            // Lets the selection's colour fade finish (a tenth of a second).
            const QDeadlineTimer fades(300);
            while (!fades.hasExpired())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            EXPECT_TRUE(m_window.grabWindow().save(
                folder + QStringLiteral("/search-view-%1-%2.png").arg(QLatin1String(name), dark ? "dark" : "light")));
        }
        DS::instance()->setDarkOverride(std::nullopt);
    };

    write("empty");
    seed();
    show();
    type(QStringLiteral("budget"));
    write("results");
    m_backend = ModelBackend::anthropic;
    m_keySaved = false;
    show();
    write("no-model");
    chooseAnsweringModel();
    m_keySaved = true;
    show();
    m_outcome.hits = m_model->allHits();
    m_outcome.answer = QStringLiteral("The Q3 budget stays at the March figure [1]; the travel budget sheet was open in LibreOffice [2], "
                                      "and the standup notes say the budget was approved [3].");
    m_model->ask();
    settle();
    write("answer");
}

} // namespace
} // namespace tavrik

int main(int argc, char** argv)
{
    ::umask(077);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The pictures are drawn without a GPU.
    ::setenv("QT_QUICK_BACKEND", "software", 1);
    QGuiApplication app(argc, argv);
    tavrik::ds::useControlStyle();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
