#pragma once

#include "common/Clock.h"
#include "meetings/MeetingTemplate.h"
#include "speech/translate/Translator.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QSettings;

namespace tavrik {

class SystemTranslation;
class Database;
class LanguageRecognizer;
class LocalModel;
struct TranscriptSegment;

// The model behind the live meeting side panel. While a meeting records it
// polls the database once a second for transcript rows above the last id it
// saw, keeps the latest 60 lines, translates them in small batches into the
// chosen language, keeps the user's notes and the meeting's template on the
// meeting row, answers questions about the meeting so far, and decides
// whether the panel shows (its key, its dismissal). It also tells the
// whisper side whether partial previews are worth producing.
//
// Main thread. Transcript reads, row writes and model calls run off it and
// come back with runOnMain; timers and "now" come from the injected clock.
//
// A translation batch is given up after 25 s: the pass goes on as if it had
// failed, but the model call cannot be stopped, so no further batch is sent
// until it returns (calls never pile up on a slow model), and its late
// texts still fill the lines that are untranslated by then.
class LiveTranslator : public QObject {
    Q_OBJECT
public:
    struct Line {
        std::int64_t id = 0;
        QString speaker;
        QString text;
        std::optional<QString> translation;

        bool operator==(const Line&) const = default;
    };

    enum class Tab { transcript, notes, ask };

    // What the panel key is made of: the recorder's and the call detector's
    // state as the application sees it now.
    struct Situation {
        std::optional<std::int64_t> recording; // the recorder records this meeting (or the ambient memory)
        bool ambient = false;
        bool starting = false;
        bool stopping = false;
        std::optional<QDateTime> suggestionSince; // a detected call waits for an answer
        bool meetingRecording = false; // a meeting (not the ambient memory) records or starts
    };

    struct Services {
        std::function<std::shared_ptr<Database>()> database; // none: storage is not open
        std::function<Situation()> situation;
        QSettings* settings = nullptr; // the panel's settings and "meetingTemplate"
        LocalModel* model = nullptr;
        std::shared_ptr<LanguageRecognizer> recognizer; // required: the application's
        std::shared_ptr<SystemTranslation> onDevice;
        Clock* clock = nullptr; // the process clock when none
        // Where reads and writes run; the shared pool when none.
        std::function<void(std::function<void()>)> background;
        // Where model calls run (seconds each); `background` when none.
        std::function<void(std::function<void()>)> modelBackground;
        // The whisper channels' partial previews and spoken language.
        std::function<void(bool)> setLivePreview;
        std::function<void(const std::optional<QString>&)> setSpokenLanguage;
    };

    static constexpr int kMaxLines = 60;
    static constexpr std::chrono::milliseconds kPollInterval{1000};
    static constexpr std::chrono::milliseconds kLinger{8000};
    static constexpr std::chrono::milliseconds kBatchTimeout{25'000};
    static constexpr std::chrono::milliseconds kNotesDelay{1000};
    static constexpr qsizetype kOnDeviceBatch = 8;
    static constexpr qsizetype kModelBatch = 3;
    static constexpr qsizetype kAskTranscriptChars = 10'000;

    explicit LiveTranslator(Services services, QObject* parent = nullptr);
    ~LiveTranslator() override;

    const std::optional<QString>& language() const { return m_language; }
    bool showsPanel() const { return m_showsPanel; }
    const QList<Line>& lines() const { return m_lines; }
    const QHash<std::int64_t, QString>& translations() const { return m_translations; }
    const std::optional<std::int64_t>& meetingID() const { return m_meetingID; }
    bool working() const { return m_working; }
    bool collapsed() const { return m_collapsed; }
    Tab tab() const { return m_tab; }
    void setTab(Tab tab);
    const QString& notes() const { return m_notes; }
    MeetingTemplate meetingTemplate() const { return m_template; }
    const std::optional<QString>& answer() const { return m_answer; }
    bool asking() const { return m_asking; }
    std::int64_t lastID() const { return m_lastID; }
    const std::optional<QString>& dismissedFor() const { return m_dismissedFor; }
    bool lingering() const { return m_lingering; }
    bool translating() const { return m_translating; }
    const std::optional<Translator::Engine>& engine() const { return m_engine; }
    const QSet<std::int64_t>& untranslatable() const { return m_untranslatable; }
    const QHash<std::int64_t, int>& attempts() const { return m_attempts; }
    int spokenRevision() const { return m_spokenRevision; }
    // What the panel window follows: shown or hidden, and whether partial
    // previews are on (shown and unfolded).
    bool panelShown() const { return m_panelShown; }
    bool livePreview() const { return m_livePreview; }

    void begin(std::int64_t meetingID);
    void end();
    void syncPanel();
    std::optional<QString> panelKey() const;
    void dismissPanel();
    void setShowsPanel(bool on);
    void setLanguage(const std::optional<QString>& code);
    void setSpokenLanguage(const std::optional<QString>& code);
    void setTemplate(MeetingTemplate meetingTemplate);
    void setNotes(const QString& text);
    void ask(const QString& question);
    void toggleCollapsed();
    bool isPending(const Line& line) const;

    // One fetch of new rows; the polling loop's step.
    void poll();
    // Loads the on-device engine before the first batch; there is none here.
    void prewarm() {}

signals:
    void languageChanged();
    void showsPanelChanged();
    void linesChanged();
    void meetingIDChanged();
    void workingChanged();
    void collapsedChanged();
    void tabChanged();
    void notesChanged();
    void templateChanged();
    void answerChanged();
    void askingChanged();
    void panelChanged(); // shown, dismissal or live preview
    void lingeringChanged();
    void spokenRevisionChanged();

private:
    struct Call;
    struct Pending {
        std::int64_t id;
        QString text;
    };

    void fetch(std::function<void()> then);
    void writeRow(std::function<void(Database&)> write);
    void received(std::int64_t meetingID, const QList<TranscriptSegment>& rows);
    void startTranslating();
    void translatePending();
    // At most `limit` lines, in `lines` order.
    QList<Pending> pendingLines(const QString& target, qsizetype limit) const;
    void callReturned(const std::shared_ptr<Call>& call, const Translator::Outcome& outcome);
    void callTimedOut(const std::shared_ptr<Call>& call);
    void finishPass(const std::shared_ptr<Call>& call, const std::optional<Translator::Outcome>& outcome);
    void applyLate(const std::shared_ptr<Call>& call, const Translator::Outcome& outcome);
    void setTranslation(std::int64_t id, const QString& text);
    void setWorking(bool working);
    void setAnswer(const std::optional<QString>& answer);
    void setAsking(bool asking);
    void setLingering(bool lingering);
    void inBackground(std::function<void()> work);

    Services m_services;
    Clock& m_clock;

    std::optional<QString> m_language;
    bool m_showsPanel = true;
    QList<Line> m_lines;
    QHash<std::int64_t, QString> m_translations;
    std::optional<std::int64_t> m_meetingID;
    bool m_working = false;
    bool m_collapsed = false;
    Tab m_tab = Tab::transcript;
    QString m_notes;
    MeetingTemplate m_template = MeetingTemplate::general;
    std::optional<QString> m_answer;
    bool m_asking = false;
    TimerHandle m_notesSave;
    TimerHandle m_loop;
    TimerHandle m_endTimer;
    bool m_fetching = false;
    std::int64_t m_lastID = 0;
    std::optional<QString> m_dismissedFor;
    bool m_lingering = false;
    bool m_translating = false;
    std::optional<Translator::Engine> m_engine;
    QSet<std::int64_t> m_untranslatable;
    QHash<std::int64_t, int> m_attempts;
    int m_spokenRevision = 0;
    bool m_panelShown = false;
    bool m_livePreview = false;

    // The one model call that may be open, also after it was given up on.
    std::shared_ptr<Call> m_call;
    TimerHandle m_callTimeout;
    // Bumped by begin and end: a fetch or end step of an older one is dropped.
    std::uint64_t m_generation = 0;
};

} // namespace tavrik
