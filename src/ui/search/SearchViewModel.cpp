#include "ui/search/SearchViewModel.h"

#include "common/DateText.h"
#include "common/CountText.h"
#include "common/DayTitle.h"
#include "common/Log.h"
#include "common/MainThread.h"
#include "common/Text.h"
#include "database/CaptureStore.h"
#include "database/Database.h"
#include "database/DocumentStore.h"
#include "database/EmbeddingStore.h"
#include "database/VectorIndex.h"
#include "database/HistoryStore.h"
#include "database/TimelineStore.h"

#include <QPointer>
#include <QSet>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace tavrik {

namespace {

// Stores a new value; true when it differed, so observers are told only then.
template <typename T>
bool update(T& field, const T& value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

// Appends `more` to `hits`, leaving out ids already there.
void addNew(QList<SearchHit>& hits, const QList<SearchHit>& more, const QSet<std::int64_t>& known)
{
    for (const SearchHit& hit : more)
        if (!known.contains(hit.id))
            hits.append(hit);
}

} // namespace

QList<DayGroup> groupByDay(const QList<SearchHit>& hits, const Calendar& calendar, const QDateTime& now, const QLocale& locale)
{
    QList<DayGroup> groups;
    for (const SearchHit& hit : hits) {
        const QDateTime day = calendar.startOfDay(hit.capturedAt);
        if (!groups.isEmpty() && groups.last().day == day) {
            groups.last().hits.append(hit);
            continue;
        }
        groups.append({day, dayTitle(day, calendar, now, locale), {hit}});
    }
    return groups;
}

std::optional<QUrl> webURL(const QString& text)
{
    const QString trimmed = trimmedSpacesAndTabs(text).toString();
    if (trimmed.isEmpty())
        return std::nullopt;
    const QUrl url(trimmed.contains(QLatin1String("://")) ? trimmed : QStringLiteral("https://") + trimmed, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return std::nullopt;
    return url;
}

struct SearchViewModel::Run {
    int generation = 0;
    bool immediate = false;
    bool recent = false;
    bool meetingsOnly = false;
    SearchFilter filter;
    QString text;
    std::shared_ptr<Database> database;
    Cancellation cancellation;
    TimerHandle wait;
};

SearchViewModel::SearchViewModel(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (!m_services.clock)
        m_services.clock = &Clock::system();
    m_results.setTimeText([this](const QDateTime& at) { return timeText(at); });
    // Derived properties follow the state they are worked out from.
    // A new period or app searches at once.
    m_filters = new SearchFilters(this);
    for (auto changed : {&SearchFilters::rangeChanged, &SearchFilters::appFilterChanged})
        connect(m_filters, changed, this, [this] {
            m_selectFirst = true;
            search(true);
        });
    for (auto changed : {&SearchViewModel::phaseChanged, &SearchViewModel::groupsChanged, &SearchViewModel::lastSearchMillisChanged})
        connect(this, changed, this, &SearchViewModel::statisticsChanged);

    m_actions = new SearchActions(*this,
                                  {m_services.database, m_services.clock, m_services.background, m_services.urls, m_services.clipboard,
                                   m_services.files, m_services.apps, m_services.openMeeting, m_services.openRewind, m_services.openNote},
                                  this);
    m_history = new SearchHistory({m_services.database, m_services.clock, m_services.background,
                                   [actions = m_actions](std::function<void()> work) { actions->write(std::move(work)); }},
                                  this);
    connect(m_history, &SearchHistory::recentQuestionsChanged, this, &SearchViewModel::recentQuestionsChanged);
    m_modelMenu =
        new SearchModelMenu({m_services.answerModel, m_services.model, m_services.modelBackend, m_services.setModelBackend,
                             m_services.openModelSettings},
                            this);
    connect(m_modelMenu, &SearchModelMenu::changed, this, &SearchViewModel::modelBackendChanged);
    // The ask key and button follow the model's readiness, not only a running answer.
    connect(m_modelMenu, &SearchModelMenu::changed, this, &SearchViewModel::canAskChanged);

    m_answer = new SearchAnswer(*this,
                                {m_services.send, m_services.isConnected,
                                 [actions = m_actions](const QString& text) { actions->writePasteboard(text); }, m_services.pasteBack,
                                 m_services.background, m_services.pasteTypes},
                                this);
    m_preview = new SearchPreview(*this, this);
    connect(m_answer, &SearchAnswer::answeringChanged, this, &SearchViewModel::canAskChanged);
    for (auto changed : {&SearchViewModel::phaseChanged, &SearchViewModel::modelBackendChanged})
        connect(this, changed, this, &SearchViewModel::areaChanged);
    connect(&m_results, &SearchResultsModel::countChanged, this, &SearchViewModel::areaChanged);
    connect(m_answer, &SearchAnswer::shownChanged, this, &SearchViewModel::areaChanged);

    // A dictated question is searched at once and, when a model can answer
    // now, asked as well.
    m_voice = new VoiceInput(std::move(m_services.voice), this);
    m_voice->onText = [self = QPointer<SearchViewModel>(this)](const QString& text) {
        if (!self)
            return;
        self->setQuery(text);
        if (self->modelAvailable())
            self->ask(text);
    };
}

SearchViewModel::~SearchViewModel()
{
    if (m_run) {
        m_run->cancellation.cancel();
        m_run->wait.cancel();
    }
}

Calendar SearchViewModel::calendar() const
{
    return m_services.calendar ? m_services.calendar() : Calendar::current();
}

void SearchViewModel::background(std::function<void()> work)
{
    runInBackground(m_services.background, std::move(work));
}

// ---- Properties --------------------------------------------------------------

void SearchViewModel::setQuery(const QString& query)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (query == m_query)
        return;
    m_query = query;
    emit queryChanged();
    m_selectFirst = true;
    search(false);
}

void SearchViewModel::setBounds(const std::optional<SearchFilter::Bounds>& bounds)
{
    if (!update(m_bounds, bounds))
        return;
    emit boundsChanged();
    m_selectFirst = true;
    search(true);
}

void SearchViewModel::setSelectedID(const std::optional<std::int64_t>& id)
{
    if (update(m_selectedID, id))
        emit selectedIDChanged();
}

void SearchViewModel::setPhase(Phase phase)
{
    if (update(m_phase, phase))
        emit phaseChanged();
}

void SearchViewModel::setGroups(QList<DayGroup> groups)
{
    if (groups == m_groups)
        return;
    m_groups = std::move(groups);
    QList<SearchResultsModel::Row> rows;
    for (const DayGroup& group : m_groups)
        for (const SearchHit& hit : group.hits)
            rows.append({group.title, hit});
    m_results.setRows(std::move(rows));
    emit groupsChanged();
}

int SearchViewModel::selectedRow() const
{
    return m_selectedID ? m_results.rowOf(*m_selectedID) : -1;
}

bool SearchViewModel::canAsk() const
{
    return modelAvailable() && !m_answer->answering();
}

SearchViewModel::Area SearchViewModel::area() const
{
    if (m_phase == Phase::failed)
        return Area::Failed;
    if (m_phase == Phase::noResults && !m_answer->shown())
        return Area::NoResults;
    if (m_phase == Phase::searching && m_results.rowCount() == 0)
        return Area::Searching;
    if (m_phase == Phase::empty)
        return Area::Empty;
    return Area::Main;
}

bool SearchViewModel::busy() const
{
    return m_answer->answering() || m_phase == Phase::searching;
}

bool SearchViewModel::suggestionsShown() const
{
    return !m_answer->shown() && m_phase == Phase::recent && modelAvailable();
}

QList<SearchHit> SearchViewModel::allHits() const
{
    QList<SearchHit> hits;
    for (const DayGroup& group : m_groups)
        hits += group.hits;
    return hits;
}

std::optional<SearchHit> SearchViewModel::selectedHit() const
{
    if (!m_selectedID)
        return std::nullopt;
    for (const DayGroup& group : m_groups)
        for (const SearchHit& hit : group.hits)
            if (hit.id == *m_selectedID)
                return hit;
    return std::nullopt;
}

void SearchViewModel::moveSelection(int step)
{
    const QList<SearchHit> hits = allHits();
    if (hits.isEmpty())
        return;
    qsizetype position = -1;
    if (m_selectedID) {
        const auto found = std::find_if(hits.begin(), hits.end(), [this](const SearchHit& hit) { return hit.id == *m_selectedID; });
        if (found != hits.end())
            position = found - hits.begin();
    }
    position = std::clamp<qsizetype>(position + step, 0, hits.size() - 1);
    setSelectedID(hits[position].id);
}

// ---- Searching ---------------------------------------------------------------

void SearchViewModel::search(bool immediate)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (m_run) {
        m_run->cancellation.cancel();
        m_run->wait.cancel();
    }
    const QDateTime now = m_services.clock->now();
    const ParsedQuery parsed = ParsedQuery::parse(m_query, now, calendar());
    auto run = std::make_shared<Run>();
    run->immediate = immediate;
    run->text = trimmedSpacesAndTabs(parsed.text).toString();
    run->meetingsOnly = parsed.meetingsOnly;
    run->recent = run->text.isEmpty() && !parsed.meetingsOnly;
    if (!run->recent || parsed.hasFilters())
        setPhase(Phase::searching);
    run->generation = ++m_generation;
    run->filter = makeFilter(parsed);
    run->database = m_services.database ? m_services.database() : nullptr;
    m_run = run;

    if (immediate) {
        runSearch(run);
        return;
    }
    QPointer<SearchViewModel> self(this);
    run->wait = m_services.clock->schedule(kDebounce, [self, run] {
        // The clock's timers fire on the main thread for the real clock and
        // on the caller's for a test clock; either way, hop to be sure.
        if (!isMainThread())
            runOnMain(self, [self, run] { self->runSearch(run); });
        else if (self)
            self->runSearch(run);
    });
}

SearchFilter SearchViewModel::makeFilter(const ParsedQuery& parsed) const
{
    SearchFilter chips;
    chips.range = m_filters->range();
    chips.bundleID = m_filters->appFilter();
    chips.bounds = m_bounds;
    return parsed.filter(chips, m_filters->apps(), m_services.clock->now());
}

void SearchViewModel::runSearch(const std::shared_ptr<Run>& run)
{
    if (run->cancellation.isCancelled())
        return;
    if (!run->database) {
        // Storage is closed: say so rather than spin.
        if (run->generation == m_generation) {
            setGroups({});
            setSelectedID(std::nullopt);
            setPhase(Phase::failed);
        }
        return;
    }
    const Clock::MonotonicTime started = m_services.clock->monotonicNow();
    // The task may outlive the model and its clock: it reads with the time of
    // the search's start.
    const QDateTime now = m_services.clock->now();
    const auto meaning = m_services.meaning;
    QPointer<SearchViewModel> self(this);
    background([self, run, started, now, meaning] {
        const ManualClock clock(now);
        bool failed = false;
        QList<SearchHit> hits = fetchHits(run->recent, *run->database, run->filter, run->meetingsOnly, run->text, meaning, clock, &failed);
        runOnMain(self, [self, run, started, hits = std::move(hits), failed] {
            if (run->cancellation.isCancelled() || run->generation != self->m_generation)
                return;
            self->m_answer->setText(std::nullopt);
            const double millis =
                double(std::chrono::duration_cast<std::chrono::nanoseconds>(self->m_services.clock->monotonicNow() - started).count())
                / 1'000'000.0;
            if (millis != self->m_lastSearchMillis) {
                self->m_lastSearchMillis = millis;
                emit self->lastSearchMillisChanged();
            }
            if (failed) {
                self->setGroups({});
                self->setSelectedID(std::nullopt);
                self->setPhase(Phase::failed);
                return;
            }
            self->applyHits(hits, run->recent);
        });
    });
}

QList<SearchHit> SearchViewModel::fetchHits(bool recent, Database& database, const SearchFilter& filter, bool meetingsOnly,
                                            const QString& text, const std::function<std::optional<Meaning>(const QString&)>& meaning,
                                            const Clock& clock, bool* failed)
{
    int reads = 0;
    int failures = 0;
    auto attempt = [&](auto&& read) -> QList<SearchHit> {
        ++reads;
        try {
            return read();
        } catch (const std::exception& error) {
            ++failures;
            qCWarning(lcApp) << "A search read failed:" << error.what();
            return {};
        }
    };
    auto sortNewestFirst = [](QList<SearchHit>& hits) {
        std::stable_sort(hits.begin(), hits.end(), [](const SearchHit& a, const SearchHit& b) { return a.capturedAt > b.capturedAt; });
    };
    auto finish = [&](QList<SearchHit> hits) {
        if (failed)
            *failed = reads > 0 && failures == reads;
        return hits;
    };

    if (recent)
        return finish(attempt([&] { return database.captures().recentCaptures(filter, kRecentLimit, clock); }));
    if (meetingsOnly) {
        if (text.isEmpty())
            return finish({});
        QList<SearchHit> lines = attempt([&] { return database.captures().searchTranscripts(text, filter, kTranscriptLimit, clock); });
        sortNewestFirst(lines);
        return finish(lines);
    }

    const QList<SearchHit> captures = attempt([&] { return database.captures().searchCaptures(text, filter, kCaptureLimit, clock); });
    const QList<SearchHit> lines = attempt([&] { return database.captures().searchTranscripts(text, filter, kTranscriptLimit, clock); });
    const QList<SearchHit> files = attempt([&] { return database.documents().searchFiles(text, filter, kFileLimit, clock); });
    QList<SearchHit> hits = captures + lines + files;

    // While the held vectors load the search answers from words alone rather
    // than wait for them (or for the query's vector).
    if (meaning && text.size() >= kMeaningMinimumCharacters && !database.vectorIndex().loading()) {
        std::optional<Meaning> query;
        try {
            query = meaning(text);
        } catch (const std::exception&) {
        }
        if (query && !query->vector.empty() && !database.vectorIndex().loading()) {
            QSet<std::int64_t> captureIDs;
            for (const SearchHit& hit : captures)
                captureIDs.insert(hit.id);
            QSet<std::int64_t> fileIDs;
            for (const SearchHit& hit : files)
                fileIDs.insert(hit.id);
            addNew(hits, attempt([&] {
                       return database.embeddings().semanticSearchCaptures(query->vector, query->model, filter, kMeaningCaptures,
                                                                           query->minimumScore, kMeaningMargin, clock);
                   }),
                   captureIDs);
            addNew(hits, attempt([&] {
                       return database.documents().semanticSearchFiles(query->vector, query->model, kMeaningFiles, query->minimumScore,
                                                                       kMeaningMargin);
                   }),
                   fileIDs);
        }
    }
    sortNewestFirst(hits);
    return finish(hits);
}

void SearchViewModel::applyHits(const QList<SearchHit>& hits, bool recent)
{
    setGroups(groupByDay(hits, calendar(), m_services.clock->now()));
    if (recent)
        setPhase(hits.isEmpty() ? Phase::empty : Phase::recent);
    else
        setPhase(hits.isEmpty() ? Phase::noResults : Phase::results);
    // The same search listed again (the panel shown again) keeps the hit
    // picked; a new one starts at its first.
    const bool keep = !std::exchange(m_selectFirst, false) && m_selectedID
        && std::any_of(hits.begin(), hits.end(), [this](const SearchHit& hit) { return hit.id == *m_selectedID; });
    if (!keep)
        setSelectedID(hits.isEmpty() ? std::nullopt : std::optional(hits.first().id));
    else
        emit selectedIDChanged(); // its row may have moved
}

// ---- Asking ------------------------------------------------------------------

QString SearchViewModel::emptyMessage() const
{
    if (!(m_recordingActive && m_recordingActive()))
        return kEmptyRecordingOff;
    // On but paused: "work for a minute" would keep nothing.
    if (const QString paused = m_recordingPause ? m_recordingPause() : QString(); !paused.isEmpty())
        return pausedEmptyMessage(paused);
    return kEmptyRecordingOn;
}

void SearchViewModel::setRecordingPause(std::function<QString()> pausedLine)
{
    m_recordingPause = std::move(pausedLine);
    emit recordingChanged();
}

void SearchViewModel::setRecordingActive(std::function<bool()> active)
{
    m_recordingActive = std::move(active);
    emit recordingChanged();
}

void SearchViewModel::ask(const std::optional<QString>& question)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (!modelAvailable() || m_answer->answering() || !m_services.ask)
        return;
    const std::shared_ptr<Database> database = m_services.database ? m_services.database() : nullptr;
    if (!database)
        return;
    const QString asked = trimmedSpacesAndTabs(question.value_or(m_query)).toString();
    if (asked.isEmpty())
        return;
    m_answer->setQuestion(asked);
    QList<SearchHit> seeds = allHits();
    if (seeds.size() > kAskSeeds)
        seeds.resize(kAskSeeds);
    std::optional<AskEngine::Window> window;
    if (m_bounds)
        window = AskEngine::Window{m_bounds->lower, m_bounds->upper};
    if (m_run) {
        m_run->cancellation.cancel();
        m_run->wait.cancel();
    }
    ++m_generation;
    m_answer->setAnswering(true);
    m_answer->setText(std::nullopt);
    const bool learns = !m_services.learnsAboutUser || m_services.learnsAboutUser();

    QPointer<SearchViewModel> self(this);
    background([self, ask = m_services.ask, database, asked, window, seeds, learns] {
        QStringList notes;
        if (learns) {
            try {
                notes = database->history().profileNoteTexts();
            } catch (const std::exception&) {
            }
        }
        AskEngine::Outcome outcome = ask(asked, window, seeds, *database, notes);
        runOnMain(self, [self, outcome = std::move(outcome)] { self->applyOutcome(outcome); });
    });
}

void SearchViewModel::applyOutcome(const AskEngine::Outcome& outcome)
{
    QList<DayGroup> groups;
    if (!outcome.hits.isEmpty())
        groups.append({m_services.clock->now(), kAnswerGroupTitle, outcome.hits});
    setGroups(groups);
    setPhase(outcome.hits.isEmpty() ? Phase::noResults : Phase::results);
    setSelectedID(outcome.hits.isEmpty() ? std::nullopt : std::optional(outcome.hits.first().id));
    m_answer->setText(outcome.answer.value_or(kNoModelAnswer));
    m_answer->setAnswering(false);
}

void SearchViewModel::didHide()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    m_voice->cancel();
}

void SearchViewModel::willShow()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    ++m_focusToken;
    emit focusTokenChanged();
    if (m_services.frontApp) {
        if (std::optional<AppEntry> front = m_services.frontApp())
            m_filters->setFrontApp(front);
    }

    m_history->load();
    if (const std::shared_ptr<Database> database = m_services.database ? m_services.database() : nullptr) {
        QPointer<SearchViewModel> self(this);
        background([self, database] {
            QList<AppEntry> apps;
            try {
                apps = database->timeline().recentApps();
            } catch (const std::exception&) {
            }
            runOnMain(self, [self, apps] { self->m_filters->setApps(apps); });
        });
    }
    // Whether a model can answer is not observable: read it again per showing.
    m_modelMenu->refresh();
    search(true);
}

// ---- The listed hits ------------------------------------------------------------

void SearchViewModel::changeHit(std::int64_t id, const std::function<void(SearchHit&)>& change)
{
    QList<DayGroup> groups = m_groups;
    std::optional<SearchHit> changed;
    for (DayGroup& group : groups)
        for (SearchHit& hit : group.hits)
            if (hit.id == id) {
                change(hit);
                changed = hit;
            }
    if (!changed || groups == m_groups)
        return;
    m_groups = std::move(groups);
    m_results.refresh(id, *changed);
    emit groupsChanged();
}

void SearchViewModel::removeHit(std::int64_t id)
{
    QList<SearchHit> hits = allHits();
    qsizetype position = 0;
    for (qsizetype i = 0; i < hits.size(); ++i)
        if (hits[i].id == id) {
            position = i;
            break;
        }
    std::optional<std::int64_t> next;
    if (position + 1 < hits.size())
        next = hits[position + 1].id;
    else if (position > 0)
        next = hits[position - 1].id;
    hits.removeIf([id](const SearchHit& h) { return h.id == id; });
    setGroups(groupByDay(hits, calendar(), m_services.clock->now()));
    setSelectedID(next);
    if (m_groups.isEmpty())
        setPhase(trimmedSpacesAndTabs(m_query).toString().isEmpty() ? Phase::empty : Phase::noResults);
}

void SearchViewModel::restoreHit(const SearchHit& hit)
{
    QList<SearchHit> back = allHits();
    back.append(hit);
    std::stable_sort(back.begin(), back.end(), [](const SearchHit& a, const SearchHit& b) { return a.capturedAt > b.capturedAt; });
    setGroups(groupByDay(back, calendar(), m_services.clock->now()));
    if (m_phase == Phase::empty || m_phase == Phase::noResults)
        setPhase(Phase::results);
}

// ---- What the views show ----------------------------------------------------

QString SearchViewModel::timeText(const QDateTime& at) const
{
    return shortTimeText(at, calendar());
}

QString SearchViewModel::resultCountText() const
{
    const QLocale locale;
    const qsizetype count = std::accumulate(m_groups.begin(), m_groups.end(), qsizetype(0),
                                            [](qsizetype sum, const DayGroup& group) { return sum + group.hits.size(); });
    if (m_phase == Phase::recent)
        return QStringLiteral("Latest %1").arg(qlonglong(count));
    if (m_phase == Phase::results)
        return QStringLiteral("%1 · %2 ms")
            .arg(countText(qint64(count), QStringLiteral("result"), QStringLiteral("results")),
                 locale.toString(qlonglong(std::llround(m_lastSearchMillis))));
    return {};
}

void SearchViewModel::select(qint64 id)
{
    setSelectedID(id == 0 ? std::nullopt : std::optional<std::int64_t>(id));
}

} // namespace tavrik
