// The search panel's state over a real encrypted store: typing waits and only
// the last keystroke searches, stale results are dropped, the kinds merge
// newest first within their caps, answers replace the list, and acting on a
// result changes the list at once and the store in order.
#include "ui/search/SearchViewModel.h"
#include "ui/search/SearchPanelKeys.h"

#include "ui/search/FrameImageProvider.h"

#include "connectors/ConnectorError.h"
#include "database/CaptureStore.h"
#include "database/Database.h"
#include "database/TimelineStore.h"
#include "database/DatabaseTestSupport.h"
#include "database/EmbeddingStore.h"
#include "database/EmbeddingVector.h"
#include "database/VectorIndex.h"
#include "database/HistoryStore.h"
#include "capture/ClipboardWatcher.h"
#include "database/MeetingStore.h"
#include "database/RetentionStore.h"
#include "models/LocalModel.h"
#include "platform/audio/AudioCaptureFake.h"
#include "platform/clipboard/ClipboardWriter.h"
#include "platform/desktop/AppLauncher.h"
#include "platform/desktop/UrlOpener.h"
#include "platform/files/FileManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <random>

namespace tavrik {
namespace {

using namespace std::chrono_literals;
using Phase = SearchViewModel::Phase;

const QTimeZone kBerlin("Europe/Berlin");

QDateTime at(int day, int hour, int minute = 0)
{
    return QDateTime(QDate(2026, 3, day), QTime(hour, minute), kBerlin);
}

void settle()
{
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
}

class SearchViewModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_db = std::make_shared<Database>(m_dir.filePath(QStringLiteral("tavrik.sqlite")), testing::randomKey());
        LocalModel::Backends backends;
        backends.cloudConfigured = [](ModelBackend) { return true; };
        backends.cloudComplete = [](ModelBackend, const QString&, const QString&, const QString&, bool) { return QStringLiteral("ok"); };
        backends.background = [](std::function<void()>) {};
        m_model.setBackends(backends);
    }

    std::unique_ptr<SearchViewModel> makeModel()
    {
        SearchViewModel::Services services;
        services.database = [this] { return m_storageOpen ? m_db : nullptr; };
        services.clock = &m_clock;
        services.calendar = [] { return Calendar{kBerlin, Qt::Monday}; };
        services.model = &m_model;
        services.ask = [this](const QString& question, const std::optional<AskEngine::Window>&, const QList<SearchHit>& seeds, Database&,
                              const QStringList& notes) {
            m_asked.append(question);
            m_seeds = seeds;
            m_notes = notes;
            return m_outcome;
        };
        services.learnsAboutUser = [this] { return m_learns; };
        services.frontApp = [this] { return m_front; };
        services.background = [this](std::function<void()> work) {
            ++m_fetches;
            work();
        };
        services.urls = m_urls;
        services.clipboard = m_clipboard;
        services.files = m_files;
        services.apps = m_apps;
        services.openMeeting = [this](std::int64_t id) { m_meetingsOpened.append(id); };
        services.openRewind = [this](const SearchHit& hit) { m_rewound.append(hit.id); };
        if (m_noteWindow) {
            services.openNote = [this](const SearchHit&, const QString&, bool, std::function<void(std::int64_t, std::optional<QString>)>) {
                ++m_notesOpened;
            };
        }
        services.send = [this](ConnectorKind, const QString& title, const QString&) {
            m_sentTitles.append(title);
            if (m_sendError)
                throw ConnectorError(*m_sendError);
            return QStringLiteral("Posted to #general.");
        };
        services.isConnected = [](ConnectorKind kind) { return kind == ConnectorKind::webhook || kind == ConnectorKind::notion; };
        services.modelBackend = [this] { return m_backend; };
        services.setModelBackend = [this](ModelBackend backend) {
            m_backend = backend;
            ++m_backendWrites;
        };
        services.voice.audio = m_microphone;
        services.voice.clock = &m_clock;
        services.voice.background = [](std::function<void()> work) { work(); };
        services.voice.transcribe = [this](const std::vector<float>&) { return VoiceInput::Transcript{m_dictated, {}}; };
        return std::make_unique<SearchViewModel>(std::move(services));
    }

    // One press to listen, two seconds of speech, a press to stop.
    void dictate(SearchViewModel& model)
    {
        model.voice()->toggle();
        settle();
        ASSERT_EQ(model.voice()->phase(), VoiceInput::Phase::Listening);
        ASSERT_TRUE(m_microphone->feed(AudioSource::Microphone, PcmBuffer::fromFloats(std::vector<float>(32'000, 0.2f), 16'000, 1)));
        model.voice()->toggle();
        settle();
    }

    std::int64_t capture(const QDateTime& when, const QString& text, const QString& app = QStringLiteral("Firefox"),
                         std::optional<QString> url = std::nullopt)
    {
        CaptureRecord record;
        record.capturedAt = when;
        record.bundleID = app.toLower();
        record.appName = app;
        record.windowTitle = QStringLiteral("Window of ") + app;
        record.url = std::move(url);
        record.text = text;
        return m_db->captures().insertCapture({record}).value(0);
    }

    void line(std::int64_t meeting, const QDateTime& when, const QString& text)
    {
        TranscriptSegment segment;
        segment.meetingID = meeting;
        segment.at = when;
        segment.endAt = when.addSecs(1);
        segment.speaker = QStringLiteral("others");
        segment.text = text;
        m_db->meetings().insertTranscriptSegment(segment);
    }

    // Hits as the search lists them: id order of the results.
    static QList<std::int64_t> ids(const SearchViewModel& model)
    {
        QList<std::int64_t> result;
        for (const SearchHit& hit : model.allHits())
            result.append(hit.id);
        return result;
    }

    void type(SearchViewModel& model, const QString& text)
    {
        model.setQuery(text);
        m_clock.advance(SearchViewModel::kDebounce);
        settle();
    }

    QTemporaryDir m_dir;
    std::shared_ptr<Database> m_db;
    bool m_storageOpen = true;
    ManualClock m_clock{at(10, 12)};
    LocalModel m_model;
    AskEngine::Outcome m_outcome;
    QStringList m_asked;
    QList<SearchHit> m_seeds;
    QStringList m_notes;
    bool m_learns = true;
    bool m_noteWindow = false; // whether the note window exists
    int m_notesOpened = 0;
    std::optional<AppEntry> m_front;
    int m_fetches = 0;
    std::shared_ptr<UrlOpenerFake> m_urls = std::make_shared<UrlOpenerFake>();
    std::shared_ptr<ClipboardWriterFake> m_clipboard = std::make_shared<ClipboardWriterFake>();
    std::shared_ptr<FileManagerFake> m_files = std::make_shared<FileManagerFake>();
    std::shared_ptr<AppLauncherFake> m_apps = std::make_shared<AppLauncherFake>();
    QList<std::int64_t> m_meetingsOpened;
    QList<std::int64_t> m_rewound;
    QStringList m_sentTitles;
    std::optional<QString> m_sendError;
    ModelBackend m_backend = ModelBackend::builtIn;
    int m_backendWrites = 0;
    std::shared_ptr<AudioCaptureFake> m_microphone = std::make_shared<AudioCaptureFake>();
    QString m_dictated;
};

SearchHit hitOf(std::int64_t id, const QString& bundleID, const QString& appName, std::optional<QString> url = std::nullopt)
{
    SearchHit hit;
    hit.id = id;
    hit.capturedAt = at(10, 9, int(id % 50));
    hit.bundleID = bundleID;
    hit.appName = appName;
    hit.windowTitle = QStringLiteral("Title %1").arg(id);
    hit.url = std::move(url);
    return hit;
}

QStringList hintLabels(const QVariantMap& selected)
{
    QStringList labels;
    for (const QVariant& hint : selected.value(QStringLiteral("hints")).toList())
        labels.append(hint.toMap().value(QStringLiteral("label")).toString());
    return labels;
}

TEST_F(SearchViewModelTest, TypingWaitsAndOnlyTheLastKeystrokeSearches)
{
    capture(at(10, 9), QStringLiteral("budget review notes"));
    capture(at(9, 9), QStringLiteral("budget plan draft"));
    auto model = makeModel();

    for (const char* prefix : {"b", "bu", "bud", "budg", "budge"})
        model->setQuery(QString::fromLatin1(prefix));
    EXPECT_EQ(model->phase(), Phase::searching);
    m_clock.advance(100ms);
    settle();
    EXPECT_EQ(m_fetches, 0) << "nothing reaches the database within the pause";
    m_clock.advance(20ms);
    settle();
    EXPECT_EQ(m_fetches, 1);
    EXPECT_EQ(model->phase(), Phase::results);
    ASSERT_EQ(model->groups().size(), 2);
    EXPECT_EQ(model->groups()[0].title, u"Today");
    EXPECT_EQ(model->groups()[1].title, u"Yesterday");
    EXPECT_EQ(model->selectedID(), model->allHits().first().id) << "the newest hit is selected";

    model->setQuery(QStringLiteral("budge")); // the same text: no search
    m_clock.advance(1s);
    settle();
    EXPECT_EQ(m_fetches, 1);

    // A hit picked, then a new search that also lists it: the new search
    // starts at its first hit (Shift+Return must not open the hit picked
    // for the old words); shown again, the same search keeps the pick.
    const std::int64_t older = model->allHits().last().id;
    model->setSelectedID(older);
    model->setQuery(QStringLiteral("budget"));
    m_clock.advance(1s);
    settle();
    ASSERT_EQ(model->allHits().size(), 2);
    EXPECT_EQ(model->selectedID(), model->allHits().first().id);
    model->setSelectedID(older);
    model->willShow();
    settle();
    EXPECT_EQ(model->selectedID(), older);
}

// Search by meaning while the held vectors load: the search answers from words
// at once, without the query's vector; once they are held it answers as the
// search that loaded them itself did.
TEST_F(SearchViewModelTest, WhileTheVectorsLoadASearchAnswersFromWordsThenAsBefore)
{
    const QString kTag = QStringLiteral("builtin:test/v1");
    constexpr int kDimensions = 16;
    const auto vectorOf = [](std::uint32_t seed) {
        std::mt19937 rng(seed);
        std::normal_distribution<float> normal;
        std::vector<float> vector(kDimensions);
        for (float& x : vector)
            x = normal(rng);
        return vector;
    };
    const QStringList words = {u"budget"_qs, u"travel"_qs, u"invoice"_qs, u"garden"_qs, u"lecture"_qs};
    QList<EmbeddingStore::EmbeddingRow> rows;
    for (int i = 0; i < 80; ++i) {
        const std::int64_t id =
            capture(at(1 + i % 9, 8 + i % 10), words[i % words.size()] + u" notes "_qs + QString::number(i), u"App%1"_qs.arg(i % 7));
        const EmbeddingVector::Quantized q = EmbeddingVector::quantize(vectorOf(std::uint32_t(i)));
        rows.append({id, kTag, q.scale, q.bytes});
    }
    m_db->embeddings().saveEmbedding(rows);

    int embedded = 0;
    const std::function<std::optional<SearchViewModel::Meaning>(const QString&)> meaning = [&](const QString& text) {
        ++embedded;
        return std::optional(SearchViewModel::Meaning{vectorOf(qHash(text)), kTag, 0.1f});
    };
    const auto search = [&](const QString& text, const std::function<std::optional<SearchViewModel::Meaning>(const QString&)>& by) {
        return SearchViewModel::fetchHits(false, *m_db, {}, false, text, by, m_clock);
    };
    const QStringList queries = {u"budget"_qs, u"travel notes"_qs, u"nothing matches this"_qs, u"garden 3"_qs, u"ab"_qs};

    // Today's path: the first search of a handle loads the vectors itself.
    QList<QList<SearchHit>> before;
    int related = 0;
    for (const QString& query : queries) {
        m_db->vectorIndex().drop();
        before.append(search(query, meaning));
        related += int(std::count_if(before.last().begin(), before.last().end(), [](const SearchHit& hit) { return hit.related; }));
    }
    ASSERT_GT(related, 0) << "the fixture must find something by meaning";

    m_db->vectorIndex().drop();
    const std::function<void()> load = m_db->vectorIndex().preload(kTag);
    ASSERT_TRUE(load);
    embedded = 0;
    for (const QString& query : queries) {
        SCOPED_TRACE(query.toStdString());
        EXPECT_EQ(search(query, meaning), search(query, nullptr)) << "from words while the load is held";
    }
    EXPECT_EQ(embedded, 0) << "no query vector is made for a search that cannot use it";

    load();
    for (qsizetype i = 0; i < queries.size(); ++i) {
        SCOPED_TRACE(queries[i].toStdString());
        EXPECT_EQ(search(queries[i], meaning), before[i]);
    }
    EXPECT_GT(embedded, 0);
}

TEST_F(SearchViewModelTest, AStaleSearchChangesNothing)
{
    capture(at(10, 9), QStringLiteral("budget review"));
    auto model = makeModel();
    model->setQuery(QStringLiteral("budget"));
    m_clock.advance(SearchViewModel::kDebounce); // fetched, apply queued
    model->setQuery(QStringLiteral("nothing-matches-this"));
    settle(); // the first result arrives late and is dropped
    EXPECT_TRUE(model->groups().isEmpty());
    EXPECT_EQ(model->phase(), Phase::searching);
    m_clock.advance(SearchViewModel::kDebounce);
    settle();
    EXPECT_EQ(model->phase(), Phase::noResults);
}

TEST_F(SearchViewModelTest, KindsMergeNewestFirstAndRecentModeListsTheLatest)
{
    capture(at(10, 8), QStringLiteral("quarterly budget on screen"));
    const std::int64_t meeting = m_db->meetings().insertMeeting(at(10, 9), QStringLiteral("en-US"));
    line(meeting, at(10, 9, 30), QStringLiteral("the budget is approved"));
    capture(at(10, 10), QStringLiteral("budget spreadsheet"));
    auto model = makeModel();

    type(*model, QStringLiteral("budget"));
    const QList<SearchHit> hits = model->allHits();
    ASSERT_EQ(hits.size(), 3);
    EXPECT_EQ(hits[0].snippet.contains(u"spreadsheet"), true);
    EXPECT_EQ(hits[1].bundleID, SearchHit::kMeetingBundleID);
    EXPECT_EQ(hits[2].snippet.contains(u"quarterly"), true);

    type(*model, QStringLiteral("is:meeting budget"));
    ASSERT_EQ(model->allHits().size(), 1);
    EXPECT_EQ(model->allHits()[0].bundleID, SearchHit::kMeetingBundleID);
    type(*model, QStringLiteral("is:meeting"));
    EXPECT_EQ(model->phase(), Phase::noResults);

    // No words: the latest captures, without a searching phase in between.
    model->setQuery(QString());
    EXPECT_EQ(model->phase(), Phase::noResults);
    m_clock.advance(SearchViewModel::kDebounce);
    settle();
    EXPECT_EQ(model->phase(), Phase::recent);
    EXPECT_EQ(model->allHits().size(), 2);
}

TEST_F(SearchViewModelTest, ATypedPeriodOutsideTheChipsFindsNothing)
{
    capture(at(10, 9), QStringLiteral("budget review"));
    auto model = makeModel();
    model->setBounds(SearchFilter::Bounds{at(9, 0), at(9, 23)});
    settle();
    type(*model, QStringLiteral("budget after:2026-03-10"));
    EXPECT_EQ(model->phase(), Phase::noResults) << "not every memory of the bounds";
    type(*model, QStringLiteral("budget after:2026-03-11 before:2026-03-09"));
    EXPECT_EQ(model->phase(), Phase::noResults);
}

TEST_F(SearchViewModelTest, ClosedStorageSaysSoInsteadOfSpinning)
{
    m_storageOpen = false;
    auto model = makeModel();
    type(*model, QStringLiteral("budget"));
    EXPECT_EQ(model->phase(), Phase::failed);
}

TEST_F(SearchViewModelTest, MovingTheSelectionStopsAtBothEnds)
{
    for (int hour = 8; hour < 11; ++hour)
        capture(at(10, hour), QStringLiteral("note %1").arg(hour));
    auto model = makeModel();
    model->moveSelection(1);
    EXPECT_FALSE(model->selectedID()) << "nothing to select";
    model->willShow();
    settle();
    const QList<std::int64_t> listed = ids(*model);
    ASSERT_EQ(listed.size(), 3);
    model->setSelectedID(std::nullopt);
    model->moveSelection(-1);
    EXPECT_EQ(model->selectedID(), listed[0]);
    model->moveSelection(5);
    EXPECT_EQ(model->selectedID(), listed[2]);
    model->moveSelection(-9);
    EXPECT_EQ(model->selectedID(), listed[0]);
}

TEST_F(SearchViewModelTest, AskingListsTheMemoriesTheAnswerUsed)
{
    for (int i = 0; i < 12; ++i)
        capture(at(10, 9, i), QStringLiteral("budget item %1").arg(i));
    auto model = makeModel();
    type(*model, QStringLiteral("budget"));
    ASSERT_EQ(model->allHits().size(), 12);

    model->ask();
    EXPECT_TRUE(m_asked.isEmpty()) << "no model is chosen";

    LocalModel::Choice choice;
    choice.backend = ModelBackend::openai;
    m_model.setChoice(choice);
    m_backend = ModelBackend::openai;
    model->modelMenu()->refresh(); // as a change of the setting does
    m_outcome.hits = model->allHits().mid(3, 3);
    m_outcome.answer = QStringLiteral("You reviewed it [1].");
    model->ask(std::optional<QString>(QStringLiteral("   ")));
    EXPECT_TRUE(m_asked.isEmpty()) << "a blank question is not asked";

    model->setQuery(QStringLiteral("  budget  "));
    model->ask();
    EXPECT_TRUE(model->answer()->answering());
    settle();
    ASSERT_EQ(m_asked, QStringList{QStringLiteral("budget")});
    EXPECT_EQ(m_seeds.size(), 8);
    ASSERT_EQ(model->groups().size(), 1);
    EXPECT_EQ(model->groups()[0].title, SearchViewModel::kAnswerGroupTitle);
    EXPECT_EQ(model->groups()[0].hits, m_outcome.hits);
    EXPECT_EQ(model->selectedID(), m_outcome.hits[0].id);
    EXPECT_EQ(model->answer()->text(), u"You reviewed it [1].");
    EXPECT_FALSE(model->answer()->answering());

    // The pending typed search was cancelled by the ask.
    m_clock.advance(1s);
    settle();
    EXPECT_EQ(model->groups()[0].title, SearchViewModel::kAnswerGroupTitle);

    // Sending: the answer, then at most five sources.
    EXPECT_TRUE(model->answer()->message().startsWith(u"You reviewed it [1].\n\nFrom:\n- Firefox, "));
    EXPECT_EQ(model->answer()->message().count(QLatin1Char('\n')), 2 + 3);

    m_outcome.hits.clear();
    m_outcome.answer.reset();
    model->ask(std::optional<QString>(QStringLiteral("what else")));
    settle();
    EXPECT_TRUE(model->groups().isEmpty());
    EXPECT_EQ(model->phase(), Phase::noResults);
    EXPECT_EQ(model->answer()->text(), SearchViewModel::kNoModelAnswer);
}

TEST_F(SearchViewModelTest, ADictatedQuestionIsSearchedAndAskedOnlyWhenAModelCanAnswer)
{
    capture(at(10, 9), QStringLiteral("the launch date moved to May"));
    auto model = makeModel();

    m_dictated = QStringLiteral("launch date");
    dictate(*model);
    EXPECT_EQ(model->query(), u"launch date");
    EXPECT_TRUE(m_asked.isEmpty()) << "no model is chosen: the text only searches";
    m_clock.advance(SearchViewModel::kDebounce);
    settle();
    EXPECT_EQ(model->allHits().size(), 1);

    LocalModel::Choice choice;
    choice.backend = ModelBackend::openai;
    m_model.setChoice(choice);
    m_backend = ModelBackend::openai;
    model->modelMenu()->refresh(); // as a change of the setting does
    m_dictated = QStringLiteral("when is the launch");
    dictate(*model);
    EXPECT_EQ(model->query(), u"when is the launch");
    EXPECT_EQ(m_asked, QStringList{u"when is the launch"_qs});

    // Hiding the panel mid-sentence drops what was said.
    model->voice()->toggle();
    settle();
    ASSERT_TRUE(m_microphone->isRunning(AudioSource::Microphone));
    model->didHide();
    EXPECT_FALSE(m_microphone->isRunning(AudioSource::Microphone));
    EXPECT_EQ(model->voice()->phase(), VoiceInput::Phase::Idle);
    settle();
    EXPECT_EQ(m_asked.size(), 1);
}

TEST_F(SearchViewModelTest, SendingWithoutAnAnswerIsRefused)
{
    auto model = makeModel();
    try {
        model->answer()->send(ConnectorKind::slack);
        FAIL() << "expected a refusal";
    } catch (const ConnectorError& error) {
        EXPECT_EQ(error.message(), u"There is no answer to send.");
    }
}

TEST_F(SearchViewModelTest, ShowingThePanelLoadsItsContext)
{
    capture(m_clock.now().addSecs(-36 * 3600), QStringLiteral("first memory"), QStringLiteral("Terminal"));
    m_db->history().addProfileNote({QStringLiteral("Works on budgets"), QStringLiteral("Uses Firefox daily"),
                                    QStringLiteral("Lives in Berlin"), QStringLiteral("Speaks Turkish"), QStringLiteral("Plays the cello")},
                                   QStringLiteral("test"), m_clock);
    m_db->history().recordAsk(QStringLiteral("what did I decide"), QStringLiteral("To wait."), m_clock);
    m_front = AppEntry{QStringLiteral("org.gnome.terminal"), QStringLiteral("Terminal")};
    auto model = makeModel();
    model->willShow();
    settle();
    EXPECT_EQ(model->focusToken(), 1);
    EXPECT_EQ(model->filters()->frontApp(), m_front);
    // One day with a capture is one day of memory, as the Life page counts
    // it, though the capture is 36 hours old.
    EXPECT_EQ(model->history()->memoryDays(), 1);
    EXPECT_EQ(model->history()->memoryDays(), m_db->timeline().lifeTotals(m_clock.now().addDays(-13)).trackedDays);
    EXPECT_EQ(model->history()->knownFacts().size(), 4);
    EXPECT_EQ(model->filters()->apps().size(), 1);
    EXPECT_EQ(model->phase(), Phase::recent);

    model->filters()->toggleFrontAppFilter();
    EXPECT_EQ(model->filters()->appFilter(), u"org.gnome.terminal");
    model->filters()->toggleFrontAppFilter();
    EXPECT_FALSE(model->filters()->appFilter());

    // The recent questions, as chips and as Rewind reads them, until cleared
    // here and in the store.
    EXPECT_EQ(model->history()->recentQuestions()->questions(), QStringList{u"what did I decide"_qs});
    EXPECT_EQ(model->recentQuestionTexts(), QStringList{u"what did I decide"_qs});
    model->history()->clearAskHistory();
    EXPECT_EQ(model->history()->recentQuestions()->rowCount(), 0);
    model->actions()->waitForWrites();
    EXPECT_TRUE(m_db->history().recentQuestions().isEmpty());
}

TEST_F(SearchViewModelTest, ForgettingMovesTheSelectionAndAFailedDeleteComesBack)
{
    const std::int64_t a = capture(at(10, 10), QStringLiteral("alpha memo"));
    const std::int64_t b = capture(at(10, 9), QStringLiteral("beta memo"));
    const std::int64_t c = capture(at(10, 8), QStringLiteral("gamma memo"));
    auto model = makeModel();
    type(*model, QStringLiteral("memo"));
    ASSERT_EQ(ids(*model), (QList<std::int64_t>{a, b, c}));

    model->setSelectedID(b);
    // The list shows the change as one removed row, not a new list.
    QList<int> removed;
    int resets = 0;
    QObject::connect(model->results(), &SearchResultsModel::rowsRemoved,
                     [&](const QModelIndex&, int first, int last) { removed << first << last; });
    QObject::connect(model->results(), &SearchResultsModel::modelReset, [&] { ++resets; });
    model->actions()->forget();
    EXPECT_EQ(ids(*model), (QList<std::int64_t>{a, c}));
    EXPECT_EQ(model->selectedID(), c);
    EXPECT_EQ(removed, (QList<int>{1, 1}));
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(model->results()->rowOf(c), 1);
    model->actions()->forget();
    EXPECT_EQ(model->selectedID(), a);
    model->actions()->waitForWrites();
    EXPECT_FALSE(m_db->captures().captureText(b));
    EXPECT_FALSE(m_db->captures().captureText(c));

    // The store refuses the delete: the memory returns and the panel says so.
    m_db->write([](Connection& w) { w.execute("CREATE TRIGGER keep BEFORE DELETE ON capture BEGIN SELECT RAISE(ABORT, 'kept'); END"); });
    model->actions()->forget();
    EXPECT_TRUE(model->groups().isEmpty());
    EXPECT_EQ(model->phase(), Phase::noResults);
    model->actions()->waitForWrites();
    settle();
    EXPECT_EQ(ids(*model), QList<std::int64_t>{a});
    EXPECT_EQ(model->actions()->notice(), SearchActions::kForgetFailed);
}

TEST_F(SearchViewModelTest, PinsAreWrittenInTheOrderTheyWereMade)
{
    const std::int64_t id = capture(at(10, 10), QStringLiteral("pin me"));
    auto model = makeModel();
    type(*model, QStringLiteral("pin"));
    for (int i = 0; i < 5; ++i)
        model->actions()->togglePin();
    EXPECT_TRUE(model->selectedHit()->pinned);
    model->actions()->waitForWrites();
    type(*model, QStringLiteral("is:pinned"));
    EXPECT_EQ(ids(*model), QList<std::int64_t>{id}) << "the last toggle is the stored one";
}

TEST_F(SearchViewModelTest, OpeningGoesOnlyWhereTheKindAllows)
{
    capture(at(10, 10), QStringLiteral("page one"), QStringLiteral("Firefox"), QStringLiteral("example.org/page"));
    capture(at(10, 9), QStringLiteral("page two"), QStringLiteral("Firefox"), QStringLiteral("javascript:alert(1)"));
    capture(at(10, 8), QStringLiteral("page three"), QStringLiteral("Editor"), QStringLiteral("   "));
    auto model = makeModel();
    type(*model, QStringLiteral("page"));
    const QList<std::int64_t> listed = ids(*model);
    ASSERT_EQ(listed.size(), 3);

    model->setSelectedID(listed[0]);
    EXPECT_TRUE(model->actions()->open());
    ASSERT_EQ(m_urls->opened.size(), 1);
    EXPECT_EQ(m_urls->opened[0], QUrl(QStringLiteral("https://example.org/page")));

    model->setSelectedID(listed[1]); // not a web address: the app instead
    m_apps->installed = {QStringLiteral("firefox")};
    EXPECT_TRUE(model->actions()->open());
    EXPECT_EQ(m_urls->opened.size(), 1);

    model->setSelectedID(listed[2]); // blank address, app neither running nor installed
    EXPECT_FALSE(model->actions()->open());

    model->setSelectedID(listed[0]);
    model->actions()->reveal();
    EXPECT_EQ(m_rewound, QList<std::int64_t>{listed[0]});
}

TEST_F(SearchViewModelTest, CopyingPutsTheWholeTextOnTheClipboardMarkedAsOurs)
{
    const std::int64_t meeting = m_db->meetings().insertMeeting(at(10, 9), QStringLiteral("en-US"));
    line(meeting, at(10, 9, 30), QStringLiteral("we ship the budget on friday"));
    capture(at(10, 8), QStringLiteral("the budget text as stored, longer than its snippet"));
    auto model = makeModel();
    type(*model, QStringLiteral("budget"));
    const QList<SearchHit> hits = model->allHits();
    ASSERT_EQ(hits.size(), 2);

    model->setSelectedID(hits[0].id); // the meeting line
    model->actions()->copy();
    settle();
    EXPECT_EQ(m_clipboard->text, u"we ship the budget on friday");
    EXPECT_TRUE(m_clipboard->formats.contains(ClipboardWatcher::kOwnContentType));
    EXPECT_EQ(model->actions()->copiedAt(), m_clock.now());

    model->setSelectedID(hits[1].id);
    model->actions()->copy();
    settle();
    EXPECT_EQ(m_clipboard->text, u"the budget text as stored, longer than its snippet");

    model->setSelectedID(hits[0].id);
    model->actions()->open();
    model->actions()->reveal();
    EXPECT_EQ(m_meetingsOpened, (QList<std::int64_t>{meeting, meeting}));
}

TEST(SearchPanelKeysTest, KeysAndTheirModifiers)
{
    using Action = SearchPanelKeys::Action;
    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
        std::optional<Action> action;
    } cases[] = {
        {Qt::Key_Up, Qt::ShiftModifier | Qt::ControlModifier, Action::up},
        {Qt::Key_Down, Qt::NoModifier, Action::down},
        {Qt::Key_Return, Qt::NoModifier, Action::open},
        {Qt::Key_Enter, Qt::KeypadModifier, Action::open},
        {Qt::Key_Return, Qt::ControlModifier | Qt::AltModifier, Action::copy},
        {Qt::Key_Return, Qt::AltModifier | Qt::ShiftModifier, Action::ask},
        {Qt::Key_Enter, Qt::ShiftModifier | Qt::KeypadModifier, Action::rewind},
        {Qt::Key_Backspace, Qt::ControlModifier, Action::remove},
        {Qt::Key_Backspace, Qt::NoModifier, std::nullopt},
        {Qt::Key_Delete, Qt::ControlModifier, Action::remove},
        {Qt::Key_P, Qt::ControlModifier, Action::pin},
        {Qt::Key_P, Qt::ShiftModifier, std::nullopt},
        {Qt::Key_N, Qt::ControlModifier, Action::note},
        {Qt::Key_Escape, Qt::NoModifier, std::nullopt},
        {Qt::Key_A, Qt::ControlModifier, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SearchPanelKeys::action(c.key, c.modifiers), c.action) << c.key << " " << int(c.modifiers);

    // Held, only the arrows act again: a held Ctrl+Backspace forgets one memory.
    for (Action action : {Action::up, Action::down})
        EXPECT_TRUE(SearchPanelKeys::repeats(action));
    for (Action action : {Action::open, Action::copy, Action::rewind, Action::ask, Action::remove, Action::pin, Action::note})
        EXPECT_FALSE(SearchPanelKeys::repeats(action));
}

TEST_F(SearchViewModelTest, KeysActOnlyWithWhatTheyNeed)
{
    using Action = SearchPanelKeys::Action;
    auto model = makeModel();
    int closed = 0;
    const auto close = [&closed] { ++closed; };
    EXPECT_TRUE(SearchPanelKeys::handle(Action::down, *model, close)) << "arrows are handled even without results";
    for (Action action : {Action::open, Action::copy, Action::rewind, Action::remove, Action::pin, Action::note})
        EXPECT_FALSE(SearchPanelKeys::handle(action, *model, close)) << "without a selection the key reaches the field";
    EXPECT_FALSE(SearchPanelKeys::handle(Action::ask, *model, close)) << "no model can answer";

    capture(at(10, 10), QStringLiteral("open me"), QStringLiteral("Firefox"), QStringLiteral("https://example.org"));
    type(*model, QStringLiteral("open"));
    EXPECT_TRUE(SearchPanelKeys::handle(Action::open, *model, close));
    EXPECT_EQ(closed, 1);
    m_urls->opened.clear();
    capture(at(10, 9), QStringLiteral("open nothing"), QStringLiteral("Gone"));
    type(*model, QStringLiteral("nothing"));
    EXPECT_TRUE(SearchPanelKeys::handle(Action::open, *model, close)) << "a failed open is still handled";
    EXPECT_EQ(closed, 1) << "and leaves the panel open";
}

} // namespace
} // namespace tavrik

namespace tavrik {
namespace {

TEST_F(SearchViewModelTest, ThePreviewTellsTheKindsApartAndNamesWhatTheKeysDo)
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    m_noteWindow = true;
    auto model = makeModel();
    const QString home = QDir::homePath();

    SearchHit page = hitOf(1, QStringLiteral("firefox"), QStringLiteral("Firefox"), QStringLiteral("https://example.com/a"));
    page.segmentID = 7;
    page.frameTime = 1.5;
    page.pinned = true;
    page.note = QStringLiteral("ask Sam");
    SearchHit app = hitOf(2, QStringLiteral("org.gnome.terminal"), QStringLiteral("Terminal"));
    app.source = TextSource::clipboard;
    const SearchHit file = hitOf(-(SearchHit::kDocumentIDOffset + 1), SearchHit::kFileBundleID, QStringLiteral("File"),
                                 QUrl::fromLocalFile(home + QStringLiteral("/Documents/plan.pdf")).toString());
    const SearchHit broken =
        hitOf(-(SearchHit::kDocumentIDOffset + 2), SearchHit::kFileBundleID, QStringLiteral("File"), home + QStringLiteral("/my plan.pdf"));
    const SearchHit meeting = hitOf(-3, SearchHit::kMeetingBundleID, QStringLiteral("Meeting"), QStringLiteral("meeting:4"));
    model->applyHits({page, app, file, broken, meeting}, false);

    const QString rewind = QStringLiteral("Show this moment in Rewind (⇧↵)");
    const struct {
        const SearchHit& hit;
        const char* badge;
        QString address;
        bool frame;
        bool file;
        QString tooltip;
        QStringList hints;
    } cases[] = {
        {page,
         "OCR",
         u"https://example.com/a"_qs,
         true,
         false,
         rewind,
         {u"Open in browser"_qs, u"Show in Rewind"_qs, u"Copy text"_qs, u"Unpin"_qs, u"Edit note"_qs, u"Forget this memory"_qs,
          u"Close"_qs}},
        {app,
         "Copied",
         QString(),
         false,
         false,
         rewind,
         {u"Open Terminal"_qs, u"Show in Rewind"_qs, u"Copy text"_qs, u"Pin (kept past retention)"_qs, u"Add a note"_qs,
          u"Forget this memory"_qs, u"Close"_qs}},
        {file,
         "File",
         u"~/Documents/plan.pdf"_qs,
         false,
         true,
         u"Show in folder (⇧↵)"_qs,
         {u"Open file"_qs, u"Show in folder"_qs, u"Copy text"_qs, u"Close"_qs}},
        {broken, "File", u"~/my plan.pdf"_qs, false, false, rewind, {u"Open file"_qs, u"Show in folder"_qs, u"Copy text"_qs, u"Close"_qs}},
        {meeting,
         "Meeting",
         u"meeting:4"_qs,
         false,
         false,
         u"Open the meeting (⇧↵)"_qs,
         {u"Open in the meetings window"_qs, u"Open the meeting"_qs, u"Copy text"_qs, u"Close"_qs}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hit.windowTitle.toStdString());
        model->select(c.hit.id);
        const QVariantMap shown = model->preview()->property("hit").toMap();
        EXPECT_EQ(shown.value(u"badge"_qs).toString(), QLatin1String(c.badge));
        EXPECT_EQ(shown.value(u"address"_qs).toString(), c.address);
        EXPECT_EQ(!shown.value(u"frame"_qs).toUrl().isEmpty(), c.frame);
        EXPECT_EQ(!shown.value(u"file"_qs).toUrl().isEmpty(), c.file);
        EXPECT_EQ(shown.value(u"pictureTooltip"_qs).toString(), c.tooltip);
        EXPECT_EQ(hintLabels(shown), c.hints);
    }
    model->select(page.id);
    EXPECT_EQ(model->preview()->property("hit").toMap().value(u"time"_qs).toString(), u"Mar 10, 2026, 9:01 AM");
    EXPECT_EQ(model->preview()->property("hit").toMap().value(u"frame"_qs).toUrl(), FrameImageProvider::source(FrameRef{7, 1.5}));

    // The copy hint reads "Copied" for two seconds after a copy, as drawn.
    model->actions()->copyToPasteboard(QStringLiteral("x"));
    EXPECT_EQ(hintLabels(model->preview()->property("hit").toMap())[2], u"Copied");
    m_clock.advance(2s);
    EXPECT_EQ(hintLabels(model->preview()->property("hit").toMap())[2], u"Copy text");

    model->select(0);
    EXPECT_FALSE(model->preview()->property("hit").toMap().value(u"present"_qs).toBool());
    EXPECT_TRUE(model->preview()->property("hit").toMap().value(u"frame"_qs).toUrl().isEmpty());
}

// With nothing remembered the panel says what to do as recording stands,
// and says it again when recording changes.
TEST_F(SearchViewModelTest, TheEmptyPanelFollowsTheRecordingSwitch)
{
    auto model = makeModel();
    EXPECT_EQ(model->emptyMessage(), SearchViewModel::kEmptyRecordingOff) << "no state given: as if off";
    bool recording = false;
    int changes = 0;
    QObject::connect(model.get(), &SearchViewModel::recordingChanged, [&changes] { ++changes; });
    model->setRecordingActive([&recording] { return recording; });
    EXPECT_EQ(model->emptyMessage(), SearchViewModel::kEmptyRecordingOff);
    recording = true;
    model->recordingDidChange();
    EXPECT_EQ(model->emptyMessage(), SearchViewModel::kEmptyRecordingOn);
    EXPECT_EQ(changes, 2);

    // On but paused from the tray: the pause is said, not "work for a minute".
    QString paused = u"Paused until 14:30"_qs;
    model->setRecordingPause([&paused] { return paused; });
    EXPECT_TRUE(model->emptyMessage().startsWith(u"Paused until 14:30: nothing new is kept"_qs)) << model->emptyMessage().toStdString();
    paused.clear();
    EXPECT_EQ(model->emptyMessage(), SearchViewModel::kEmptyRecordingOn);
}

// A note needs the note window: without it the preview names no note key
// and Ctrl+N stays with the field; with it, Ctrl+N opens the window.
TEST_F(SearchViewModelTest, NotesAreOfferedOnlyWithANoteWindow)
{
    using Action = SearchPanelKeys::Action;
    capture(at(10, 10), QStringLiteral("budget notes"), QStringLiteral("Firefox"));
    for (const bool window : {false, true}) {
        SCOPED_TRACE(window ? "with a note window" : "without one");
        m_noteWindow = window;
        m_notesOpened = 0;
        auto model = makeModel();
        type(*model, QStringLiteral("budget"));
        ASSERT_TRUE(model->selectedHit());
        EXPECT_EQ(model->actions()->property("canNote").toBool(), window);
        const QStringList hints = hintLabels(model->preview()->property("hit").toMap());
        EXPECT_EQ(hints.contains(u"Add a note"_qs), window) << hints.join(u", ").toStdString();
        EXPECT_EQ(SearchPanelKeys::handle(Action::note, *model, [] {}), window);
        EXPECT_EQ(m_notesOpened, window ? 1 : 0);
    }
}

TEST_F(SearchViewModelTest, CountsChipsAndTheAppLabelReadAsShown)
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    auto model = makeModel();
    QList<SearchHit> hits;
    for (int i = 1; i <= 8; ++i)
        hits.append(hitOf(i, QStringLiteral("app%1").arg(i), QStringLiteral("App %1").arg(i)));
    hits[1].windowTitle.clear();

    model->applyHits(hits.mid(0, 1), false);
    EXPECT_EQ(model->property("resultCountText").toString(), u"1 result · 0 ms");
    model->applyHits(hits, true);
    EXPECT_EQ(model->property("resultCountText").toString(), u"Latest 8");
    model->applyHits(hits, false);
    EXPECT_EQ(model->property("resultCountText").toString(), u"8 results · 0 ms");
    model->applyHits({}, false);
    EXPECT_EQ(model->property("resultCountText").toString(), QString()) << "no count without results";

    model->applyHits(hits, false);
    const AnswerSourcesModel& sources = *model->answer()->sources();
    ASSERT_EQ(sources.rowCount(), 6);
    EXPECT_EQ(sources.chips()[0].text, u"1  App 1 · 9:01 AM");
    EXPECT_EQ(sources.chips()[1].tooltip, u"App 2") << "an empty title gives the app name";
    ASSERT_TRUE(sources.chips()[0].selected);
    QList<int> changedRows;
    QObject::connect(&sources, &AnswerSourcesModel::dataChanged,
                     [&](const QModelIndex& top, const QModelIndex& bottom) { changedRows << top.row() << bottom.row(); });
    model->answer()->selectSource(sources.chips()[2].id);
    EXPECT_EQ(model->selectedID(), hits[2].id);
    EXPECT_TRUE(sources.chips()[2].selected);
    EXPECT_FALSE(sources.chips()[0].selected);
    EXPECT_EQ(changedRows, (QList<int>{0, 0, 2, 2})) << "only the chips whose selection changed";

    model->filters()->setAppFilter(QStringLiteral("org.example.unknown"));
    EXPECT_EQ(model->filters()->property("appFilterName").toString(), u"org.example.unknown") << "an app not among the apps shows its id";
}

TEST_F(SearchViewModelTest, SendingShowsItsOutcomeAndTheBackEndMenuWritesTheSetting)
{
    capture(at(10, 9), QStringLiteral("budget review"));
    auto model = makeModel();
    type(*model, QStringLiteral("budget"));

    QStringList targets;
    const SendTargetsModel& sendTargets = *model->answer()->sendTargets();
    for (int row = 0; row < sendTargets.rowCount(); ++row)
        targets.append(sendTargets.index(row).data(SendTargetsModel::TitleRole).toString());
    EXPECT_EQ(targets, (QStringList{u"Notion"_qs, u"Webhook"_qs})) << "in the fixed order";
    const int slack = int(ConnectorKind::slack);
    const QVariantMap confirmation = model->answer()->sendConfirmation(slack);
    EXPECT_EQ(confirmation.value(u"title"_qs).toString(), u"Send this answer to Slack?");
    EXPECT_EQ(confirmation.value(u"message"_qs).toString(),
              u"Posts to a channel through an incoming webhook. The answer and the titles of the memories it used leave this computer.");

    model->answer()->confirmedSend(slack);
    EXPECT_EQ(model->answer()->property("sendResult").toString(), SearchAnswer::kNoAnswerToSend) << "nothing answered yet";
    EXPECT_TRUE(m_sentTitles.isEmpty());

    LocalModel::Choice choice;
    choice.backend = ModelBackend::openai;
    m_model.setChoice(choice);
    m_backend = ModelBackend::openai;
    model->modelMenu()->refresh(); // as a change of the setting does
    m_outcome.hits = model->allHits();
    m_outcome.answer = QStringLiteral("Reviewed [1].");
    model->ask();
    settle();
    model->answer()->confirmedSend(slack);
    settle();
    EXPECT_EQ(model->answer()->property("sendResult").toString(), u"Posted to #general.");
    EXPECT_EQ(m_sentTitles, QStringList{u"budget"_qs});
    m_sendError = QStringLiteral("Slack said no.");
    model->answer()->confirmedSend(slack);
    settle();
    EXPECT_EQ(model->answer()->property("sendResult").toString(), u"Slack said no.");

    SearchModelMenu& menu = *model->modelMenu();
    const ModelBackendsModel& backends = *menu.backends();
    auto checked = [&backends] {
        QList<int> rows;
        for (int row = 0; row < backends.rowCount(); ++row)
            if (backends.index(row).data(ModelBackendsModel::CurrentRole).toBool())
                rows.append(row);
        return rows;
    };
    EXPECT_EQ(menu.title(), u"OpenAI");
    EXPECT_FALSE(menu.local());
    EXPECT_EQ(checked(), QList<int>{3});
    QList<int> announced;
    QObject::connect(&backends, &ModelBackendsModel::dataChanged,
                     [&](const QModelIndex& top, const QModelIndex& bottom) { announced << top.row() << bottom.row(); });
    menu.choose(3); // the one already chosen
    menu.choose(-1);
    menu.choose(backends.rowCount());
    EXPECT_EQ(m_backendWrites, 0);
    menu.choose(2);
    EXPECT_EQ(m_backend, ModelBackend::anthropic);
    EXPECT_EQ(menu.title(), u"Claude");
    EXPECT_FALSE(menu.local());
    EXPECT_EQ(model->property("modelBackendTitle").toString(), u"Claude") << "as Rewind reads it";
    EXPECT_EQ(checked(), QList<int>{2});
    EXPECT_EQ(announced, (QList<int>{3, 3, 2, 2})) << "only the rows whose check changed";

    // The settings chose another elsewhere: the panel's next showing reads it.
    m_backend = ModelBackend::ollama;
    model->willShow();
    settle();
    EXPECT_EQ(checked(), QList<int>{4});
}

// A new list of questions announces the rows between the unchanged head and
// tail, so chips that stay are not made again.
TEST(QuestionsModelTest, ANewListAnnouncesOnlyTheRowsThatDiffer)
{
    const struct {
        const char* name;
        QStringList before;
        QStringList after;
        QStringList announced; // "changed a-b", "inserted a-b", "removed a-b", "count"
    } cases[] = {
        {"same", {"a", "b"}, {"a", "b"}, {}},
        {"first", {}, {"a", "b"}, {"inserted 0-1", "count"}},
        {"asked again on top", {"a", "b"}, {"c", "a", "b"}, {"inserted 0-0", "count"}},
        {"oldest dropped", {"a", "b", "c"}, {"a", "b"}, {"removed 2-2", "count"}},
        {"new on top, oldest dropped", {"a", "b", "c"}, {"d", "a", "b"}, {"changed 0-2"}},
        {"middle replaced", {"a", "b", "c"}, {"a", "x", "y", "c"}, {"changed 1-1", "inserted 2-2", "count"}},
        {"cleared", {"a", "b"}, {}, {"removed 0-1", "count"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QuestionsModel model;
        model.setQuestions(c.before);
        QStringList announced;
        QObject::connect(&model, &QuestionsModel::dataChanged, [&](const QModelIndex& top, const QModelIndex& bottom) {
            announced << QStringLiteral("changed %1-%2").arg(top.row()).arg(bottom.row());
        });
        QObject::connect(&model, &QuestionsModel::rowsInserted, [&](const QModelIndex&, int first, int last) {
            announced << QStringLiteral("inserted %1-%2").arg(first).arg(last);
        });
        QObject::connect(&model, &QuestionsModel::rowsRemoved, [&](const QModelIndex&, int first, int last) {
            announced << QStringLiteral("removed %1-%2").arg(first).arg(last);
        });
        QObject::connect(&model, &QuestionsModel::countChanged, [&] { announced << QStringLiteral("count"); });
        model.setQuestions(c.after);
        EXPECT_EQ(announced, c.announced);
        QStringList shown;
        for (int row = 0; row < model.rowCount(); ++row)
            shown << model.index(row).data(QuestionsModel::QuestionRole).toString();
        EXPECT_EQ(shown, c.after);
    }
}

} // namespace
} // namespace tavrik
