#pragma once

#include "common/Calendar.h"
#include "common/Cancellation.h"
#include "common/Clock.h"
#include "connectors/ConnectorKind.h"
#include "database/Records.h"
#include "database/SearchFilter.h"
#include "database/SearchHit.h"
#include "database/TimelineEntry.h"
#include "insights/AskEngine.h"
#include "models/ModelBackend.h"
#include "speech/dictation/VoiceInput.h"
#include "ui/search/ParsedQuery.h"
#include "ui/search/SearchActions.h"
#include "ui/search/SearchAnswer.h"
#include "ui/search/SearchFilters.h"
#include "ui/search/SearchHistory.h"
#include "ui/search/SearchModelMenu.h"
#include "ui/search/SearchPreview.h"
#include "ui/search/SearchResultsModel.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tavrik {

class AppLauncher;
class ClipboardWriter;
class Database;
class FileManager;
class LocalModel;
class UrlOpener;

// One day's hits in the search results.
struct DayGroup {
    QDateTime day; // the start of the day, or the moment of an answer
    QString title;
    QList<SearchHit> hits; // newest first, or in reference order for an answer

    bool operator==(const DayGroup&) const = default;
};

// Hits in display order (newest first) into one group per calendar day.
QList<DayGroup> groupByDay(const QList<SearchHit>& hits, const Calendar& calendar, const QDateTime& now, const QLocale& locale = QLocale());
// A stored web address as a URL: "https://" is assumed without a scheme.
std::optional<QUrl> webURL(const QString& text);

// The state behind the search panel (and Rewind's own search): the query and
// its chips, the results grouped by day, the selection, and a question
// answered from the results. Typing waits kDebounce for further keys; every
// search takes a new generation and cancels the previous one, so only the
// latest ever changes what is shown. Database reads, asks and writes run off
// the main thread; results come back to it.
//
// The views bind to its parts: `filters` (the period and app chips),
// `results` (the hits under their day titles), `answer` (the question, its
// answer and sources, and what can be done with it), `preview` (the selected
// hit in detail), `actions` (what the keys do to the selected hit),
// `history` (recent and example questions, the days of memory), `modelMenu`
// (the answering back end) and `voice` (dictation into the field); the query,
// the phase, the selection and the result area stay here. Rewind's ask panel
// reads the model's title and readiness and the recent questions through the
// forwarding properties below.
//
// Main thread only.
class SearchViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the window manager")
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(Phase phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(Area area READ area NOTIFY areaChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY areaChanged)
    Q_PROPERTY(bool suggestionsShown READ suggestionsShown NOTIFY areaChanged)
    Q_PROPERTY(tavrik::SearchFilters* filters READ filters CONSTANT)
    Q_PROPERTY(SearchResultsModel* results READ results CONSTANT)
    Q_PROPERTY(tavrik::SearchAnswer* answer READ answer CONSTANT)
    Q_PROPERTY(tavrik::SearchPreview* preview READ preview CONSTANT)
    Q_PROPERTY(tavrik::SearchActions* actions READ actions CONSTANT)
    Q_PROPERTY(tavrik::SearchHistory* history READ history CONSTANT)
    Q_PROPERTY(tavrik::SearchModelMenu* modelMenu READ modelMenu CONSTANT)
    Q_PROPERTY(tavrik::VoiceInput* voice READ voice CONSTANT)
    Q_PROPERTY(qint64 selectedID READ selectedIDValue NOTIFY selectedIDChanged)
    Q_PROPERTY(int selectedRow READ selectedRow NOTIFY selectedIDChanged)
    Q_PROPERTY(int focusToken READ focusToken NOTIFY focusTokenChanged)
    Q_PROPERTY(double lastSearchMillis READ lastSearchMillis NOTIFY lastSearchMillisChanged)
    Q_PROPERTY(bool canAsk READ canAsk NOTIFY canAskChanged)
    Q_PROPERTY(QString emptyMessage READ emptyMessage NOTIFY recordingChanged)
    Q_PROPERTY(QString resultCountText READ resultCountText NOTIFY statisticsChanged)
    // Forwarded from the parts for Rewind's ask panel.
    Q_PROPERTY(bool modelAvailable READ modelAvailable NOTIFY modelBackendChanged)
    Q_PROPERTY(QString modelBackendTitle READ modelBackendTitle NOTIFY modelBackendChanged)
    Q_PROPERTY(bool modelBackendLocal READ modelBackendLocal NOTIFY modelBackendChanged)
    Q_PROPERTY(QStringList recentQuestionTexts READ recentQuestionTexts NOTIFY recentQuestionsChanged)

public:
    enum class Phase { empty, recent, searching, results, noResults, failed };
    Q_ENUM(Phase)
    // What the result area shows, worked out from the phase, the answer and
    // the results in that order.
    enum class Area { Failed, NoResults, Searching, Empty, Main };
    Q_ENUM(Area)

    static constexpr Clock::Duration kDebounce{120};
    static constexpr int kRecentLimit = 200;
    static constexpr int kCaptureLimit = 200;
    static constexpr int kTranscriptLimit = 50;
    static constexpr int kFileLimit = 20;
    static constexpr int kMeaningMinimumCharacters = 3;
    static constexpr int kMeaningCaptures = 20;
    static constexpr int kMeaningFiles = 5;
    static constexpr float kMeaningMargin = 0.15f;
    static constexpr int kAskSeeds = 8;
    static inline const QString kAnswerGroupTitle = QStringLiteral("Memories Tavrik used, in reference order");
    static inline const QString kEmptyRecordingOff =
        QStringLiteral("Turn Recording on and work for a minute. Everything Tavrik sees shows up here, searchable in any language.");
    static inline const QString kEmptyRecordingOn =
        QStringLiteral("Recording is on: work for a minute. Everything Tavrik sees shows up here, searchable in any language.");
    static QString pausedEmptyMessage(const QString& pausedLine)
    {
        return pausedLine + QStringLiteral(": nothing new is kept until then. Everything Tavrik sees shows up here, searchable in any language.");
    }
    static inline const QString kNoModelAnswer = QStringLiteral("Tavrik's on-device model is not available right now.");

    // A query vector for search by meaning.
    struct Meaning {
        std::vector<float> vector;
        QString model;
        float minimumScore = 0.2f;
    };

    struct Services {
        std::function<std::shared_ptr<Database>()> database; // nothing while storage is closed
        Clock* clock = &Clock::system();
        std::function<Calendar()> calendar; // Calendar::current() when empty
        LocalModel* model = nullptr; // no asking without one
        // Which model answers and whether it can; none: one over `model`
        // and `modelBackend`.
        AnswerModelStatus* answerModel = nullptr;
        // Answers off the main thread.
        std::function<AskEngine::Outcome(const QString& question, const std::optional<AskEngine::Window>& window,
                                         const QList<SearchHit>& seeds, Database& database, const QStringList& notes)>
            ask;
        // The query vector of a text, when search by meaning is on and a model
        // is installed; off the main thread.
        std::function<std::optional<Meaning>(const QString&)> meaning;
        std::function<bool()> learnsAboutUser;
        // The app in front, read before the panel takes the focus; never this one.
        std::function<std::optional<AppEntry>()> frontApp;
        // Runs work off the main thread (a thread pool by default).
        std::function<void(std::function<void()>)> background;

        std::shared_ptr<UrlOpener> urls;
        std::shared_ptr<ClipboardWriter> clipboard;
        std::shared_ptr<FileManager> files;
        std::shared_ptr<AppLauncher> apps;
        std::function<void(std::int64_t meetingID)> openMeeting; // closes the panel first
        std::function<void(const SearchHit&)> openRewind; // closes the panel first
        // Opens the note window for a capture; `saved` gets the capture id
        // and the note (nothing when emptied).
        std::function<void(const SearchHit& hit, const QString& headline, bool isNew,
                           std::function<void(std::int64_t, std::optional<QString>)> saved)>
            openNote;
        std::function<QString(ConnectorKind, const QString& title, const QString& text)> send;
        // The connected outside apps, from the connectors' cached set (never
        // the keychain); empty: none.
        std::function<bool(ConnectorKind)> isConnected;
        // The answering back end of the settings and its choice; empty: the
        // built-in model, fixed.
        std::function<ModelBackend()> modelBackend;
        std::function<void(ModelBackend)> setModelBackend;
        // The settings window at its models page.
        std::function<void()> openModelSettings;
        // Puts the answer on the pasteboard, closes the panel, brings `front`
        // back and pastes into it when allowed; empty: no paste button.
        std::function<void(const QString& answer, const AppEntry& front)> pasteBack;
        // False where the desktop lets no app type into another: the paste
        // button then says it only copies.
        bool pasteTypes = true;
        // Dictation into the field: the microphone and the transcriber.
        VoiceInput::Services voice;
    };

    explicit SearchViewModel(Services services, QObject* parent = nullptr);
    ~SearchViewModel() override;

    // Properties.
    const QString& query() const { return m_query; }
    void setQuery(const QString& query);
    const std::optional<SearchFilter::Bounds>& bounds() const { return m_bounds; }
    void setBounds(const std::optional<SearchFilter::Bounds>& bounds);
    Phase phase() const { return m_phase; }
    const QList<DayGroup>& groups() const { return m_groups; }
    Area area() const;
    // A search or an ask is running.
    bool busy() const;
    // The example and recent questions over the latest captures.
    bool suggestionsShown() const;
    SearchFilters* filters() const { return m_filters; }
    SearchAnswer* answer() const { return m_answer; }
    SearchPreview* preview() const { return m_preview; }
    SearchActions* actions() const { return m_actions; }
    SearchHistory* history() const { return m_history; }
    SearchModelMenu* modelMenu() const { return m_modelMenu; }
    VoiceInput* voice() const { return m_voice; }
    const std::optional<std::int64_t>& selectedID() const { return m_selectedID; }
    void setSelectedID(const std::optional<std::int64_t>& id);
    int focusToken() const { return m_focusToken; }
    double lastSearchMillis() const { return m_lastSearchMillis; }
    // A model can answer now and no question is being answered.
    bool canAsk() const;
    // With nothing remembered: what to do, as recording stands now.
    QString emptyMessage() const;
    // Whether recording is on; read for the empty message (off when unset).
    void setRecordingActive(std::function<bool()> active);
    // While recording is on but paused, the line that says so ("Paused until
    // 14:30"); empty while recording. Read for the empty message.
    void setRecordingPause(std::function<QString()> pausedLine);
    void recordingDidChange() { emit recordingChanged(); }
    int generation() const { return m_generation; }
    SearchResultsModel* results() { return &m_results; }
    Clock& clock() const { return *m_services.clock; }
    Calendar calendar() const;
    bool modelAvailable() const { return m_modelMenu->available(); }
    QString modelBackendTitle() const { return m_modelMenu->title(); }
    bool modelBackendLocal() const { return m_modelMenu->local(); }
    QStringList recentQuestionTexts() const { return m_history->recentQuestionTexts(); }

    QList<SearchHit> allHits() const;
    std::optional<SearchHit> selectedHit() const;

    // Searching.
    Q_INVOKABLE void search(bool immediate);
    Q_INVOKABLE void moveSelection(int step);
    SearchFilter makeFilter(const ParsedQuery& parsed) const;
    // Blocking; any thread. `failed` tells whether every read failed.
    static QList<SearchHit> fetchHits(bool recent, Database& database, const SearchFilter& filter, bool meetingsOnly, const QString& text,
                                      const std::function<std::optional<Meaning>(const QString&)>& meaning, const Clock& clock,
                                      bool* failed = nullptr);
    void applyHits(const QList<SearchHit>& hits, bool recent);

    // The listed hits, changed in place by the actions.
    void changeHit(std::int64_t id, const std::function<void(SearchHit&)>& change);
    // Takes a hit out of the list; the selection moves to the next one, else
    // the one before.
    void removeHit(std::int64_t id);
    // Puts a removed hit back in time order.
    void restoreHit(const SearchHit& hit);

    // Asking.
    Q_INVOKABLE void ask() { ask(std::nullopt); }
    void ask(const std::optional<QString>& question);
    Q_INVOKABLE void askText(const QString& question) { ask(std::optional<QString>(question)); }
    Q_INVOKABLE void willShow();
    // The panel went away: a dictation in progress ends unheard.
    void didHide();

    // The views' own operations.
    Q_INVOKABLE void select(qint64 id);
    // A row's time and the answer chips' time: the locale's short time.
    QString timeText(const QDateTime& at) const;

signals:
    void recordingChanged();
    void queryChanged();
    void boundsChanged();
    void phaseChanged();
    void groupsChanged();
    void areaChanged();
    void canAskChanged();
    void selectedIDChanged();
    void focusTokenChanged();
    void lastSearchMillisChanged();
    void recentQuestionsChanged();
    void modelBackendChanged();
    void statisticsChanged();

private:
    std::function<bool()> m_recordingActive;
    std::function<QString()> m_recordingPause;
    struct Run;

    void background(std::function<void()> work);
    void setPhase(Phase phase);
    void setGroups(QList<DayGroup> groups);
    void runSearch(const std::shared_ptr<Run>& run);
    void applyOutcome(const AskEngine::Outcome& outcome);

    qint64 selectedIDValue() const { return m_selectedID.value_or(0); }
    int selectedRow() const;
    QString resultCountText() const;

    Services m_services;
    QString m_query;
    std::optional<SearchFilter::Bounds> m_bounds;
    Phase m_phase = Phase::empty;
    QList<DayGroup> m_groups;
    double m_lastSearchMillis = 0;
    std::optional<std::int64_t> m_selectedID;
    // The next listing is of a new search (other words, period, app or
    // bounds): it selects its first hit, not the one picked before.
    bool m_selectFirst = false;
    int m_focusToken = 0;
    int m_generation = 0;
    std::shared_ptr<Run> m_run; // the latest search
    SearchResultsModel m_results;
    // The parts, children.
    VoiceInput* m_voice = nullptr;
    SearchFilters* m_filters = nullptr;
    SearchAnswer* m_answer = nullptr;
    SearchPreview* m_preview = nullptr;
    SearchActions* m_actions = nullptr;
    SearchHistory* m_history = nullptr;
    SearchModelMenu* m_modelMenu = nullptr;
};

} // namespace tavrik
