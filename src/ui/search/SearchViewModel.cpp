#include "ui/search/SearchViewModel.h"

#include "capture/ClipboardWatcher.h"
#include "common/DayTitle.h"
#include "common/Log.h"
#include "common/MainThread.h"
#include "common/SerialQueue.h"
#include "common/Text.h"
#include "database/CaptureStore.h"
#include "database/Database.h"
#include "database/DocumentStore.h"
#include "database/EmbeddingStore.h"
#include "database/HistoryStore.h"
#include "database/RetentionStore.h"
#include "database/StatisticsStore.h"
#include "database/TimelineStore.h"
#include "models/LocalModel.h"
#include "platform/clipboard/ClipboardWriter.h"
#include "platform/desktop/AppLauncher.h"
#include "platform/desktop/UrlOpener.h"
#include "platform/files/FileManager.h"

#include <QMimeData>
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

bool isMeetingLine(const SearchHit& hit)
{
    return hit.bundleID == SearchHit::kMeetingBundleID;
}

bool isDocument(const SearchHit& hit)
{
    return hit.bundleID == SearchHit::kFileBundleID;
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
    , m_writes(std::make_unique<SerialQueue>(QStringLiteral(TAVRIK_BUNDLE_ID ".search")))
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (!m_services.clock)
        m_services.clock = &Clock::system();
    m_results.setTimeText([this](const QDateTime& at) { return timeText(at); });
    // Derived properties follow the state they are worked out from.
    // A new period or app searches at once.
    m_filters = new SearchFilters(this);
    for (auto changed : {&SearchFilters::rangeChanged, &SearchFilters::appFilterChanged})
        connect(m_filters, changed, this, [this] { search(true); });
    for (auto changed : {&SearchViewModel::phaseChanged, &SearchViewModel::groupsChanged, &SearchViewModel::lastSearchMillisChanged})
        connect(this, changed, this, &SearchViewModel::statisticsChanged);

    m_answer = new SearchAnswer(*this,
                                {m_services.send, m_services.isConnected, [this](const QString& text) { writePasteboard(text); },
                                 m_services.pasteBack, m_services.background},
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
    m_writes->stop();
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
    search(false);
}

void SearchViewModel::setBounds(const std::optional<SearchFilter::Bounds>& bounds)
{
    if (!update(m_bounds, bounds))
        return;
    emit boundsChanged();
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

void SearchViewModel::setNotice(const QString& notice)
{
    if (update(m_notice, notice))
        emit noticeChanged();
}

int SearchViewModel::selectedRow() const
{
    return m_selectedID ? m_results.rowOf(*m_selectedID) : -1;
}

QStringList SearchViewModel::recentQuestionTexts() const
{
    QStringList texts;
    for (const AskHistoryRecord& record : m_recentQuestions)
        texts.append(record.question);
    return texts;
}

bool SearchViewModel::canAsk() const
{
    return m_services.model && m_services.model->isAvailable() && !m_answer->answering();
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

    if (meaning && text.size() >= kMeaningMinimumCharacters) {
        std::optional<Meaning> query;
        try {
            query = meaning(text);
        } catch (const std::exception&) {
        }
        if (query && !query->vector.empty()) {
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
    const bool keep =
        m_selectedID && std::any_of(hits.begin(), hits.end(), [this](const SearchHit& hit) { return hit.id == *m_selectedID; });
    if (!keep)
        setSelectedID(hits.isEmpty() ? std::nullopt : std::optional(hits.first().id));
    else
        emit selectedIDChanged(); // its row may have moved
}

// ---- Asking ------------------------------------------------------------------

QString SearchViewModel::emptyMessage() const
{
    return m_recordingActive && m_recordingActive() ? kEmptyRecordingOn : kEmptyRecordingOff;
}

void SearchViewModel::setRecordingActive(std::function<bool()> active)
{
    m_recordingActive = std::move(active);
    emit recordingChanged();
}

void SearchViewModel::ask(const std::optional<QString>& question)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (!m_services.model || !m_services.model->isAvailable() || m_answer->answering() || !m_services.ask)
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

    if (const std::shared_ptr<Database> database = m_services.database ? m_services.database() : nullptr) {
        const QDateTime now = m_services.clock->now();
        QPointer<SearchViewModel> self(this);
        background([self, database, now] {
            std::optional<DigestRecord> digest;
            QList<AskHistoryRecord> questions;
            std::optional<QDateTime> oldest;
            QStringList facts;
            try {
                const QList<DigestRecord> digests = database->history().digests(1);
                if (!digests.isEmpty())
                    digest = digests.first();
            } catch (const std::exception&) {
            }
            try {
                questions = database->history().recentQuestions();
            } catch (const std::exception&) {
            }
            try {
                oldest = database->statistics().oldestCapture();
            } catch (const std::exception&) {
            }
            try {
                facts = database->history().profileNoteTexts(4);
            } catch (const std::exception&) {
            }
            std::optional<int> days;
            if (oldest)
                days = std::max<qint64>(1, oldest->secsTo(now) / 86400 + 1);
            runOnMain(self, [self, digest, questions, days, facts] {
                if (digest != self->m_latestDigest) {
                    self->m_latestDigest = digest;
                    emit self->latestDigestChanged();
                }
                if (questions != self->m_recentQuestions) {
                    self->m_recentQuestions = questions;
                    emit self->recentQuestionsChanged();
                }
                if (days != self->m_memoryDays) {
                    self->m_memoryDays = days;
                    emit self->memoryDaysChanged();
                }
                if (facts != self->m_knownFacts) {
                    self->m_knownFacts = facts;
                    emit self->knownFactsChanged();
                }
            });
        });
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
    emit modelBackendChanged();
    search(true);
}

void SearchViewModel::clearAskHistory()
{
    if (!m_recentQuestions.isEmpty()) {
        m_recentQuestions.clear();
        emit recentQuestionsChanged();
    }
    const std::shared_ptr<Database> database = m_services.database ? m_services.database() : nullptr;
    if (!database)
        return;
    m_writes->async([database] {
        try {
            database->history().clearAskHistory();
        } catch (const std::exception& error) {
            qCWarning(lcApp) << "Recent questions not cleared:" << error.what();
        }
    });
}

// ---- Acting on a result --------------------------------------------------------

bool SearchViewModel::open()
{
    const std::optional<SearchHit> hit = selectedHit();
    if (!hit)
        return false;
    if (isMeetingLine(*hit)) {
        openMeeting(*hit);
        return true;
    }
    if (hit->url && m_services.urls) {
        if (const std::optional<QUrl> url = webURL(*hit->url)) {
            // Only what the hit's kind can be: a web page of a capture, the
            // indexed file of a document.
            const QString scheme = url->scheme().toLower();
            const bool allowed = isDocument(*hit) ? scheme == u"file" && url->isLocalFile() : scheme == u"http" || scheme == u"https";
            if (allowed) {
                m_services.urls->open(*url);
                return true;
            }
        }
    }
    if (isDocument(*hit) || !m_services.apps)
        return false;
    return m_services.apps->activateOrLaunch(hit->bundleID) != AppLauncher::Outcome::notFound;
}

void SearchViewModel::reveal()
{
    const std::optional<SearchHit> hit = selectedHit();
    if (!hit)
        return;
    if (isMeetingLine(*hit)) {
        openMeeting(*hit);
        return;
    }
    if (isDocument(*hit)) {
        if (!hit->url || !m_services.files)
            return;
        const QUrl url(*hit->url, QUrl::StrictMode);
        if (url.isValid() && url.isLocalFile())
            m_services.files->reveal(url.toLocalFile());
        return;
    }
    if (m_services.openRewind)
        m_services.openRewind(*hit);
}

void SearchViewModel::replaceHits(const std::function<void(SearchHit&)>& change, std::int64_t id)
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

void SearchViewModel::togglePin()
{
    const std::optional<SearchHit> hit = selectedHit();
    if (!hit || isMeetingLine(*hit) || isDocument(*hit))
        return;
    const std::shared_ptr<Database> database = m_services.database ? m_services.database() : nullptr;
    if (!database)
        return;
    const bool pinned = !hit->pinned;
    replaceHits([pinned](SearchHit& h) { h.pinned = pinned; }, hit->id);
    m_writes->async([database, id = hit->id, pinned] {
        try {
            database->captures().setPinned(id, pinned);
        } catch (const std::exception& error) {
            qCWarning(lcApp) << "Pin not stored:" << error.what();
        }
    });
}

void SearchViewModel::addNote()
{
    const std::optional<SearchHit> hit = selectedHit();
    if (!hit || isMeetingLine(*hit) || isDocument(*hit) || !m_services.openNote)
        return;
    const bool isNew = !hit->note.has_value();
    QPointer<SearchViewModel> self(this);
    m_services.openNote(*hit, isNew ? QStringLiteral("Add a note") : QStringLiteral("Edit note"), isNew,
                        [self](std::int64_t id, std::optional<QString> note) {
                            if (self)
                                self->replaceHits([&note](SearchHit& h) { h.note = note; }, id);
                        });
}

void SearchViewModel::forget()
{
    const std::optional<SearchHit> hit = selectedHit();
    if (!hit || isMeetingLine(*hit) || isDocument(*hit))
        return;
    const std::shared_ptr<Database> database = m_services.database ? m_services.database() : nullptr;
    if (!database)
        return;
    QList<SearchHit> hits = allHits();
    qsizetype position = 0;
    for (qsizetype i = 0; i < hits.size(); ++i)
        if (hits[i].id == hit->id) {
            position = i;
            break;
        }
    std::optional<std::int64_t> next;
    if (position + 1 < hits.size())
        next = hits[position + 1].id;
    else if (position > 0)
        next = hits[position - 1].id;
    hits.removeIf([id = hit->id](const SearchHit& h) { return h.id == id; });
    setGroups(groupByDay(hits, calendar(), m_services.clock->now()));
    setSelectedID(next);
    if (m_groups.isEmpty())
        setPhase(trimmedSpacesAndTabs(m_query).toString().isEmpty() ? Phase::empty : Phase::noResults);

    QPointer<SearchViewModel> self(this);
    m_writes->async([self, database, forgotten = *hit] {
        try {
            database->retention().deleteCapture(forgotten.id);
        } catch (const std::exception& error) {
            qCWarning(lcApp) << "A memory could not be forgotten:" << error.what();
            // Put it back where it was and say so.
            runOnMain(self, [self, forgotten] {
                QList<SearchHit> back = self->allHits();
                back.append(forgotten);
                std::stable_sort(back.begin(), back.end(),
                                 [](const SearchHit& a, const SearchHit& b) { return a.capturedAt > b.capturedAt; });
                self->setGroups(groupByDay(back, self->calendar(), self->m_services.clock->now()));
                if (self->m_phase == Phase::empty || self->m_phase == Phase::noResults)
                    self->setPhase(Phase::results);
                self->setNotice(kForgetFailed);
            });
        }
    });
}

void SearchViewModel::copy()
{
    const std::optional<SearchHit> hit = selectedHit();
    if (!hit)
        return;
    const std::shared_ptr<Database> database = m_services.database ? m_services.database() : nullptr;
    if (!database)
        return;
    QPointer<SearchViewModel> self(this);
    background([self, database, hit = *hit] {
        std::optional<QString> text;
        try {
            if (hit.id <= -SearchHit::kDocumentIDOffset)
                text = database->documents().fileExcerpt(-hit.id - SearchHit::kDocumentIDOffset, QString(), kCopyCharacters);
            else if (isMeetingLine(hit))
                text = database->captures().transcriptText(-hit.id);
            else
                text = database->captures().captureText(hit.id);
        } catch (const std::exception&) {
            return;
        }
        if (!text)
            return;
        runOnMain(self, [self, text = *text] { self->copyToPasteboard(text); });
    });
}

void SearchViewModel::writePasteboard(const QString& text)
{
    if (!m_services.clipboard)
        return;
    m_services.clipboard->write(ClipboardWatcher::ownText(text));
}

void SearchViewModel::copyToPasteboard(const QString& text)
{
    writePasteboard(text);
    m_copiedAt = m_services.clock->now();
    emit copiedAtChanged();
}

void SearchViewModel::openMeeting(const SearchHit& hit)
{
    if (!hit.url || !hit.url->startsWith(QLatin1String("meeting:")))
        return;
    bool ok = false;
    const std::int64_t id = hit.url->mid(8).toLongLong(&ok);
    if (!ok || !m_services.openMeeting)
        return;
    m_services.openMeeting(id);
}

void SearchViewModel::waitForWrites()
{
    m_writes->sync([] {});
}

// ---- What the views show ----------------------------------------------------

namespace {

struct BackendRow {
    ModelBackend backend;
    const char* title;
};
constexpr BackendRow kBackends[] = {
    {ModelBackend::apple, "System model"}, {ModelBackend::builtIn, "Tavrik model"}, {ModelBackend::anthropic, "Claude"},
    {ModelBackend::openai, "OpenAI"},      {ModelBackend::ollama, "Ollama"},
};

} // namespace

QString SearchViewModel::timeText(const QDateTime& at) const
{
    return QLocale().toString(at.toTimeZone(calendar().timeZone).time(), QLocale::ShortFormat);
}

bool SearchViewModel::modelAvailable() const
{
    return m_services.model && m_services.model->isAvailable();
}

ModelBackend SearchViewModel::currentBackend() const
{
    return m_services.modelBackend ? m_services.modelBackend() : ModelBackend::builtIn;
}

QVariantList SearchViewModel::modelBackends() const
{
    const ModelBackend current = currentBackend();
    QVariantList rows;
    for (const BackendRow& row : kBackends)
        rows.append(
            QVariantMap{{QStringLiteral("title"), QString::fromUtf8(row.title)}, {QStringLiteral("current"), row.backend == current}});
    return rows;
}

QString SearchViewModel::modelBackendTitle() const
{
    const ModelBackend current = currentBackend();
    for (const BackendRow& row : kBackends)
        if (row.backend == current)
            return QString::fromUtf8(row.title);
    return {};
}

void SearchViewModel::chooseModelBackend(int index)
{
    if (index < 0 || index >= int(std::size(kBackends)) || !m_services.setModelBackend)
        return;
    if (kBackends[index].backend == currentBackend())
        return;
    m_services.setModelBackend(kBackends[index].backend);
    emit modelBackendChanged();
}

void SearchViewModel::openModelSettings()
{
    if (m_services.openModelSettings)
        m_services.openModelSettings();
}

QString SearchViewModel::resultCountText() const
{
    const QLocale locale;
    const qsizetype count = std::accumulate(m_groups.begin(), m_groups.end(), qsizetype(0),
                                            [](qsizetype sum, const DayGroup& group) { return sum + group.hits.size(); });
    if (m_phase == Phase::recent)
        return QStringLiteral("Latest %1").arg(qlonglong(count));
    if (m_phase == Phase::results)
        return QStringLiteral("%1 %2 · %3 ms")
            .arg(qlonglong(count))
            .arg(count == 1 ? QStringLiteral("result") : QStringLiteral("results"))
            .arg(locale.toString(qlonglong(std::llround(m_lastSearchMillis))));
    return {};
}

QString SearchViewModel::memoryText() const
{
    if (!m_memoryDays)
        return {};
    return QStringLiteral("%1 day%2 of memory").arg(*m_memoryDays).arg(*m_memoryDays == 1 ? QString() : QStringLiteral("s"));
}

void SearchViewModel::select(qint64 id)
{
    setSelectedID(id == 0 ? std::nullopt : std::optional<std::int64_t>(id));
}

} // namespace tavrik
