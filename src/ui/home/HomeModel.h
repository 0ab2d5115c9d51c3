#pragma once

#include "common/Calendar.h"
#include "common/Clock.h"
#include "connectors/ConnectorKind.h"
#include "database/ActivityStats.h"
#include "database/Records.h"
#include "database/SearchHit.h"
#include "insights/AskEngine.h"
#include "insights/ChatActions.h"
#include "ui/home/HomeSection.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>

namespace tavrik {

class Database;

// One question of the home chat and its answer.
struct ChatTurn {
    QUuid id;
    QString question; // trimmed
    std::optional<QString> answer; // nothing while it is being written
    QList<SearchHit> memories; // in the engine's order
    bool pending = false;
    QDateTime at;
    std::optional<AskEngine::Window> window;
    QList<ChatAction> actions;
    bool proposing = false;

    bool operator==(const ChatTurn&) const = default;
};

// "proposed", "sending", "done", "failed": how the views name a status.
QString chatActionStatusName(ChatAction::Status::Kind kind);

// An agent with the number of its runs among the newest runs of all agents.
struct AgentCount {
    WorkflowRecord agent;
    int runs = 0;
};

// The seconds of display 0's recording from the start of today (in
// `calendar`) to now; 0 when the store cannot be read. Blocking: call it off
// the main thread.
double capturedSecondsToday(Database& database, const Clock& clock, const Calendar& calendar);

// The day strip's slots: today's when today has a capture, else the day of
// the newest capture, else none. `day` is now, or the newest capture's time.
struct DaySlots {
    QDateTime day;
    QList<ActivitySlot> activity;
};
DaySlots loadDaySlots(Database& database, const Clock& clock, const Calendar& calendar);

// The state behind the home window: the section shown, the chat with the
// memory, the sidebar's figures and one day's activity for the chat's day
// strip. Made once by the window manager and kept for the life of the
// process, so the chat survives closing the window.
//
// A question becomes a pending turn at once; the answer engine runs off the
// main thread and its outcome lands on the main thread in the turn at the
// remembered index, only while that turn still holds the same question (a new
// chat or a reopened question drops a late outcome). Only one question is in
// flight: asking is refused while the last turn is pending. Proposed actions
// follow the same guard; a sent action is found again by its turn's and its
// own id when the send ends, and the result is dropped when either is gone.
//
// Every property notifies only on a real change (`agents` on every load).
// Main thread only.
class HomeModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the window manager")
    Q_PROPERTY(QString section READ sectionName WRITE setSectionName NOTIFY sectionChanged)
    Q_PROPERTY(QVariantList turns READ turnList NOTIFY turnsChanged)
    Q_PROPERTY(QString draft READ draft WRITE setDraft NOTIFY draftChanged)
    Q_PROPERTY(QVariantList recents READ recentList NOTIFY recentsChanged)
    Q_PROPERTY(QVariantList agents READ agentList NOTIFY agentsChanged)
    Q_PROPERTY(QVariantList daySlots READ slotList NOTIFY daySlotsChanged)
    Q_PROPERTY(QDateTime slotsDay READ slotsDay NOTIFY slotsDayChanged)
    Q_PROPERTY(bool hasRange READ hasRange NOTIFY rangeChanged)
    Q_PROPERTY(QDateTime rangeStart READ rangeStart NOTIFY rangeChanged)
    Q_PROPERTY(QDateTime rangeEnd READ rangeEnd NOTIFY rangeChanged)
    Q_PROPERTY(double capturedToday READ capturedToday NOTIFY capturedTodayChanged)

public:
    using Range = AskEngine::Window;

    static constexpr double kSlotSeconds = 900;
    static constexpr int kRunsCounted = 2000;
    static constexpr int kContextTurns = 3;
    static constexpr int kContextCharacters = 300;
    static inline const QString kFallbackWithModel =
        QStringLiteral("I couldn't write an answer this time. The memories I found are below.");
    static inline const QString kFallbackWithoutModel =
        QStringLiteral("No model is set up yet, so here is what I found. Choose one in Settings → Models.");

    // How a send ends: the confirmation, or the failure's description.
    struct PerformResult {
        bool ok = false;
        QString text;
    };

    // Carries an action out; `done` is called once, on the main thread.
    using Perform = std::function<void(const ChatAction& action, std::function<void(PerformResult)> done)>;

    struct Services {
        std::function<std::shared_ptr<Database>()> database; // nothing while storage is closed
        Clock* clock = &Clock::system();
        std::function<Calendar()> calendar; // Calendar::current() when empty
        // The answer engine; blocking, called off the main thread.
        std::function<AskEngine::Outcome(const QString& question, const std::optional<Range>& window, const QList<SearchHit>& seeds,
                                         Database& database, const QStringList& known)>
            ask;
        // Up to three proposed actions; blocking, called off the main thread.
        std::function<QList<ChatAction>(const QString& question, const QString& answer, const std::set<ConnectorKind>& connected)> propose;
        Perform perform;
        std::function<bool(const QString& question)> wantsActions;
        // Whether the chosen model can answer now.
        std::function<bool()> modelAvailable;
        // The chosen model with why it cannot answer ("Claude, no key yet");
        // empty: the general sentence.
        std::function<QString()> modelNotReady;
        std::function<bool()> learnsAboutUser; // on when empty
        // The connectors' cached set of connected apps (never the keychain).
        std::function<std::set<ConnectorKind>()> connectedKinds;
        std::function<QStringList()> indexedFolders;
        // Runs work off the main thread (the shared pool by default).
        std::function<void(std::function<void()>)> background;
    };

    // What the engine is told of the chat so far: one line per answered turn
    // among the last three, oldest first; a turn without an answer gives no
    // line and is not replaced by an older one.
    static QStringList contextLines(const QList<ChatTurn>& turns);

    explicit HomeModel(Services services, QObject* parent = nullptr);
    ~HomeModel() override;

    const Services& services() const { return m_services; }
    Calendar calendar() const;

    HomeSection section() const { return m_section; }
    void setSection(HomeSection section);
    QString sectionName() const { return rawValue(m_section); }
    void setSectionName(const QString& raw); // unknown names change nothing

    const QList<ChatTurn>& turns() const { return m_turns; }
    const QString& draft() const { return m_draft; }
    void setDraft(const QString& draft);
    const QList<AskHistoryRecord>& recents() const { return m_recents; }
    const QList<AgentCount>& agents() const { return m_agents; }
    // `slots` is a Qt keyword.
    const QList<ActivitySlot>& daySlots() const { return m_slots; }
    const QDateTime& slotsDay() const { return m_slotsDay; }
    const std::optional<Range>& range() const { return m_range; }
    void setRange(const std::optional<Range>& range);
    double capturedToday() const { return m_capturedToday; }
    // The range from QML (the day strip, the chat page's clear button).
    Q_INVOKABLE void setRangeBounds(const QDateTime& lower, const QDateTime& upper) { setRange(Range{lower, upper}); }
    Q_INVOKABLE void clearRange() { setRange(std::nullopt); }

    // Reloads the recent questions and the agents with their run counts, then
    // starts updating today's recorded time. Nothing without storage.
    Q_INVOKABLE void refresh();
    // Fill `slotsDay` and `daySlots`, and `capturedToday`, from work off the
    // main thread.
    void loadSlots(const std::shared_ptr<Database>& database);
    void updateCapturedToday(const std::shared_ptr<Database>& database);
    // Both through `database`, when it gives a store.
    Q_INVOKABLE void loadSlots();
    Q_INVOKABLE void updateCapturedToday();

    // Asks `text`, or the draft when given nothing. Ignored for a blank
    // question, while the last turn is pending and without storage.
    void ask(const std::optional<QString>& text = std::nullopt);
    Q_INVOKABLE void askDraft() { ask(); }
    Q_INVOKABLE void askText(const QString& text) { ask(text); }
    // Empties the chat and shows it; ignored while the last turn is pending.
    Q_INVOKABLE void newChat();
    // Shows a stored question and its answer as the only turn.
    void reopen(const AskHistoryRecord& record);

    // Operations on a proposed action, found by its turn's id and its own.
    void editAction(const QUuid& turnID, const QUuid& actionID, const std::optional<QString>& title, const std::optional<QString>& body);
    void dismissAction(const QUuid& turnID, const QUuid& actionID);
    void sendAction(const QUuid& turnID, const QUuid& actionID);

    // For the views.
    QVariantList turnList() const;
    QVariantList recentList() const;
    QVariantList agentList() const;
    QVariantList slotList() const;
    bool hasRange() const { return m_range.has_value(); }
    QDateTime rangeStart() const { return m_range ? m_range->first : QDateTime(); }
    QDateTime rangeEnd() const { return m_range ? m_range->second : QDateTime(); }

signals:
    void sectionChanged();
    void turnsChanged();
    void draftChanged();
    void recentsChanged();
    void agentsChanged();
    void daySlotsChanged();
    void slotsDayChanged();
    void rangeChanged();
    void capturedTodayChanged();

private:
    void background(std::function<void()> work);
    void setTurns(QList<ChatTurn> turns);
    void setRecents(const QList<AskHistoryRecord>& recents);
    void setSlots(const QList<ActivitySlot>& activity);
    void setSlotsDay(const QDateTime& day);
    void setCapturedToday(double seconds);
    void applyOutcome(int index, const QString& question, const AskEngine::Outcome& outcome);
    void proposeActions(int index, const QString& question, const QString& answer);
    // The action's place, or nothing when the turn or the action is gone.
    std::optional<std::pair<int, int>> findAction(const QUuid& turnID, const QUuid& actionID) const;
    void finishSend(const QUuid& turnID, const QUuid& actionID, const PerformResult& result);

    Services m_services;
    HomeSection m_section = HomeSection::life;
    QList<ChatTurn> m_turns;
    QString m_draft;
    QList<AskHistoryRecord> m_recents;
    QList<AgentCount> m_agents;
    QList<ActivitySlot> m_slots;
    QDateTime m_slotsDay;
    std::optional<Range> m_range;
    double m_capturedToday = 0;
};

} // namespace tavrik
