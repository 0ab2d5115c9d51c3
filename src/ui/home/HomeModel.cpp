#include "ui/home/HomeModel.h"

#include "common/MainThread.h"
#include "common/Text.h"
#include "database/CaptureStore.h"
#include "database/Database.h"
#include "database/HistoryStore.h"
#include "database/TimelineStore.h"
#include "database/WorkflowStore.h"
#include "ui/home/DayStripState.h"

#include <QHash>
#include <QPointer>
#include <QVariantMap>

#include <exception>

namespace tavrik {
namespace {

// Pool priorities: a question or the strip the user waits for before the
// sidebar's figure.
constexpr int kUserInitiated = 1;
constexpr int kUtility = -1;

QVariantMap hitMap(const SearchHit& hit)
{
    return {
        {QStringLiteral("id"), QVariant::fromValue(hit.id)}, {QStringLiteral("capturedAt"), hit.capturedAt},
        {QStringLiteral("bundleID"), hit.bundleID},          {QStringLiteral("appName"), hit.appName},
        {QStringLiteral("windowTitle"), hit.windowTitle},    {QStringLiteral("url"), hit.url ? QVariant(*hit.url) : QVariant()},
    };
}

QVariantMap actionMap(const ChatAction& action)
{
    return {
        {QStringLiteral("id"), action.id.toString(QUuid::WithoutBraces)},
        {QStringLiteral("targetTitle"), action.target.title()},
        {QStringLiteral("to"), action.target.to},
        {QStringLiteral("title"), action.title},
        {QStringLiteral("body"), action.body},
        {QStringLiteral("status"), chatActionStatusName(action.status.kind)},
        {QStringLiteral("statusText"), action.status.text},
    };
}

} // namespace

QString chatActionStatusName(ChatAction::Status::Kind kind)
{
    switch (kind) {
    case ChatAction::Status::Kind::proposed:
        return QStringLiteral("proposed");
    case ChatAction::Status::Kind::sending:
        return QStringLiteral("sending");
    case ChatAction::Status::Kind::done:
        return QStringLiteral("done");
    case ChatAction::Status::Kind::failed:
        return QStringLiteral("failed");
    }
    return {};
}

double capturedSecondsToday(Database& database, const Clock& clock, const Calendar& calendar)
{
    const QDateTime now = clock.now();
    const QDateTime start = calendar.startOfDay(now);
    try {
        return database.timeline().recordedSpans(start, now, now);
    } catch (const std::exception&) {
        return 0;
    }
}

DaySlots loadDaySlots(Database& database, const Clock& clock, const Calendar& calendar)
{
    const auto slotsOf = [&](const QDateTime& moment, const QDateTime& now) -> QList<ActivitySlot> {
        const QDateTime dayStart = calendar.startOfDay(moment);
        const QDateTime dayEnd = calendar.startOfDay(calendar.dateOf(moment).addDays(1));
        try {
            return database.timeline().activitySlots(dayStart, dayEnd, now, HomeModel::kSlotSeconds);
        } catch (const std::exception&) {
            return {};
        }
    };

    const QDateTime now = clock.now();
    QList<ActivitySlot> today = slotsOf(now, now);
    if (!today.isEmpty())
        return {now, today};

    QList<SearchHit> newest;
    try {
        newest = database.captures().recentCaptures(SearchFilter{}, 1, clock);
    } catch (const std::exception&) {
    }
    if (newest.isEmpty())
        return {now, {}};
    const QDateTime newestAt = newest.first().capturedAt;
    return {newestAt, slotsOf(newestAt, clock.now())};
}

QStringList HomeModel::contextLines(const QList<ChatTurn>& turns)
{
    QStringList lines;
    for (qsizetype i = std::max<qsizetype>(0, turns.size() - kContextTurns); i < turns.size(); ++i) {
        const ChatTurn& earlier = turns[i];
        if (earlier.answer)
            lines.append(QStringLiteral("Earlier: ") + earlier.question + QStringLiteral(" \u2192 ")
                         + graphemePrefix(*earlier.answer, kContextCharacters));
    }
    return lines;
}

HomeModel::HomeModel(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_slotsDay(m_services.clock->now())
{
}

HomeModel::~HomeModel() = default;

Calendar HomeModel::calendar() const
{
    return m_services.calendar ? m_services.calendar() : Calendar::current();
}

void HomeModel::background(std::function<void()> work)
{
    runInBackground(m_services.background, std::move(work), kUserInitiated);
}

// ---- Properties --------------------------------------------------------------

void HomeModel::setSection(HomeSection section)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (section == m_section)
        return;
    m_section = section;
    emit sectionChanged();
}

void HomeModel::setSectionName(const QString& raw)
{
    if (const auto section = homeSectionFromRaw(raw))
        setSection(*section);
}

void HomeModel::setDraft(const QString& draft)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (draft == m_draft)
        return;
    m_draft = draft;
    emit draftChanged();
}

void HomeModel::setRange(const std::optional<Range>& range)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (range == m_range)
        return;
    m_range = range;
    emit rangeChanged();
}

void HomeModel::setTurns(QList<ChatTurn> turns)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (turns == m_turns)
        return;
    m_turns = std::move(turns);
    emit turnsChanged();
}

void HomeModel::setRecents(const QList<AskHistoryRecord>& recents)
{
    if (recents == m_recents)
        return;
    m_recents = recents;
    emit recentsChanged();
}

void HomeModel::setSlots(const QList<ActivitySlot>& activity)
{
    if (activity == m_slots)
        return;
    m_slots = activity;
    emit daySlotsChanged();
}

void HomeModel::setSlotsDay(const QDateTime& day)
{
    if (day == m_slotsDay)
        return;
    m_slotsDay = day;
    emit slotsDayChanged();
}

void HomeModel::setCapturedToday(double seconds)
{
    if (seconds == m_capturedToday)
        return;
    m_capturedToday = seconds;
    emit capturedTodayChanged();
}

// ---- Loads -------------------------------------------------------------------

void HomeModel::refresh()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const std::shared_ptr<Database> database = m_services.database ? m_services.database() : nullptr;
    if (!database)
        return;

    QList<AskHistoryRecord> recents;
    try {
        recents = database->history().recentQuestions();
    } catch (const std::exception&) {
    }
    setRecents(recents);

    QHash<std::int64_t, int> counts;
    try {
        for (const auto& [run, agentName] : database->workflows().recentWorkflowRuns(kRunsCounted))
            ++counts[run.workflowID];
    } catch (const std::exception&) {
    }
    QList<WorkflowRecord> workflows;
    try {
        workflows = database->workflows().workflows();
    } catch (const std::exception&) {
    }
    QList<AgentCount> agents;
    agents.reserve(workflows.size());
    for (WorkflowRecord& agent : workflows) {
        const int runs = agent.id ? counts.value(*agent.id, 0) : 0;
        agents.append({std::move(agent), runs});
    }
    m_agents = std::move(agents);
    emit agentsChanged();

    updateCapturedToday();
}

void HomeModel::loadSlots()
{
    if (const std::shared_ptr<Database> database = m_services.database ? m_services.database() : nullptr)
        loadSlots(database);
}

void HomeModel::updateCapturedToday()
{
    if (const std::shared_ptr<Database> database = m_services.database ? m_services.database() : nullptr)
        updateCapturedToday(database);
}

void HomeModel::loadSlots(const std::shared_ptr<Database>& database)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    QPointer<HomeModel> self(this);
    runInBackground(
        m_services.background,
        [this, self, database, clock = m_services.clock, calendar = calendar()] {
            DaySlots loaded = loadDaySlots(*database, *clock, calendar);
            runOnMain(self, [this, loaded = std::move(loaded)] {
                setSlotsDay(loaded.day);
                setSlots(loaded.activity);
            });
        },
        kUserInitiated);
}

void HomeModel::updateCapturedToday(const std::shared_ptr<Database>& database)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    QPointer<HomeModel> self(this);
    runInBackground(
        m_services.background,
        [this, self, database, clock = m_services.clock, calendar = calendar()] {
            const double seconds = capturedSecondsToday(*database, *clock, calendar);
            runOnMain(self, [this, seconds] { setCapturedToday(seconds); });
        },
        kUtility);
}

// ---- The chat ----------------------------------------------------------------

void HomeModel::ask(const std::optional<QString>& text)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const QString question = trimmedWhiteSpace(text.value_or(m_draft)).toString();
    if (question.isEmpty())
        return;
    if (!m_turns.isEmpty() && m_turns.last().pending)
        return;
    const std::shared_ptr<Database> database = m_services.database ? m_services.database() : nullptr;
    if (!database)
        return;

    setDraft(QString());
    const std::optional<Range> window = m_range;
    setRange(std::nullopt);

    const QStringList context = contextLines(m_turns);

    ChatTurn turn;
    turn.id = QUuid::createUuid();
    turn.question = question;
    turn.pending = true;
    turn.at = m_services.clock->now();
    turn.window = window;
    QList<ChatTurn> turns = m_turns;
    turns.append(turn);
    const int index = int(turns.size()) - 1;
    setTurns(std::move(turns));

    const bool learns = !m_services.learnsAboutUser || m_services.learnsAboutUser();
    QPointer<HomeModel> self(this);
    background([this, self, ask = m_services.ask, database, question, window, context, learns, index] {
        QStringList known;
        if (learns) {
            try {
                known = database->history().profileNoteTexts();
            } catch (const std::exception&) {
            }
        }
        known += context;
        AskEngine::Outcome outcome;
        if (ask)
            outcome = ask(question, window, {}, *database, known);
        runOnMain(self, [this, index, question, outcome = std::move(outcome)] { applyOutcome(index, question, outcome); });
    });
}

void HomeModel::applyOutcome(int index, const QString& question, const AskEngine::Outcome& outcome)
{
    if (index < 0 || index >= m_turns.size() || m_turns[index].question != question)
        return;
    QString answer;
    if (outcome.answer)
        answer = *outcome.answer;
    else if (m_services.modelAvailable && m_services.modelAvailable())
        answer = kFallbackWithModel;
    else if (const QString notReady = m_services.modelNotReady ? m_services.modelNotReady() : QString(); !notReady.isEmpty())
        answer = notReady + QStringLiteral(", so here is what I found. Set it up in Settings \u2192 Models.");
    else
        answer = kFallbackWithoutModel;

    QList<ChatTurn> turns = m_turns;
    ChatTurn& turn = turns[index];
    turn.answer = answer;
    turn.memories = outcome.hits;
    turn.pending = false;
    setTurns(std::move(turns));

    refresh();

    if (outcome.answer && outcome.grounded && m_services.wantsActions && m_services.wantsActions(question))
        proposeActions(index, question, answer);
}

void HomeModel::proposeActions(int index, const QString& question, const QString& answer)
{
    if (index < 0 || index >= m_turns.size() || m_turns[index].question != question)
        return;
    QList<ChatTurn> turns = m_turns;
    turns[index].proposing = true;
    setTurns(std::move(turns));

    const std::set<ConnectorKind> connected = m_services.connectedKinds ? m_services.connectedKinds() : std::set<ConnectorKind>{};
    QPointer<HomeModel> self(this);
    background([this, self, propose = m_services.propose, question, answer, connected, index] {
        QList<ChatAction> actions;
        if (propose)
            actions = propose(question, answer, connected);
        runOnMain(self, [this, index, question, actions = std::move(actions)] {
            if (index >= m_turns.size() || m_turns[index].question != question)
                return;
            QList<ChatTurn> turns = m_turns;
            turns[index].actions = actions;
            turns[index].proposing = false;
            setTurns(std::move(turns));
        });
    });
}

void HomeModel::newChat()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (!m_turns.isEmpty() && m_turns.last().pending)
        return;
    setTurns({});
    setDraft(QString());
    setRange(std::nullopt);
    setSection(HomeSection::chat);
    // The empty chat shows the strip of the current day.
    if (const std::shared_ptr<Database> database = m_services.database ? m_services.database() : nullptr) {
        runOnMain(this, [this, database] { loadSlots(database); });
    }
}

void HomeModel::reopen(const AskHistoryRecord& record)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    ChatTurn turn;
    turn.id = QUuid::createUuid();
    turn.question = record.question;
    turn.answer = record.answer;
    turn.at = record.askedAt;
    setTurns({turn});
    setSection(HomeSection::chat);
}

// ---- Actions -----------------------------------------------------------------

std::optional<std::pair<int, int>> HomeModel::findAction(const QUuid& turnID, const QUuid& actionID) const
{
    for (int t = 0; t < m_turns.size(); ++t) {
        if (m_turns[t].id != turnID)
            continue;
        const QList<ChatAction>& actions = m_turns[t].actions;
        for (int a = 0; a < actions.size(); ++a) {
            if (actions[a].id == actionID)
                return std::pair{t, a};
        }
        return std::nullopt;
    }
    return std::nullopt;
}

void HomeModel::editAction(const QUuid& turnID, const QUuid& actionID, const std::optional<QString>& title,
                           const std::optional<QString>& body)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const auto place = findAction(turnID, actionID);
    if (!place)
        return;
    QList<ChatTurn> turns = m_turns;
    ChatAction& action = turns[place->first].actions[place->second];
    if (title)
        action.title = *title;
    if (body)
        action.body = *body;
    setTurns(std::move(turns));
}

void HomeModel::dismissAction(const QUuid& turnID, const QUuid& actionID)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const auto place = findAction(turnID, actionID);
    if (!place)
        return;
    QList<ChatTurn> turns = m_turns;
    turns[place->first].actions.removeIf([&](const ChatAction& action) { return action.id == actionID; });
    setTurns(std::move(turns));
}

void HomeModel::sendAction(const QUuid& turnID, const QUuid& actionID)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const auto place = findAction(turnID, actionID);
    if (!place)
        return;
    const ChatAction copy = m_turns[place->first].actions[place->second];
    QList<ChatTurn> turns = m_turns;
    turns[place->first].actions[place->second].status = ChatAction::Status{ChatAction::Status::Kind::sending, {}};
    setTurns(std::move(turns));

    runOnMain(this, [this, perform = m_services.perform, copy, turnID, actionID] {
        if (!perform) {
            finishSend(turnID, actionID, {false, QString()});
            return;
        }
        perform(copy, [self = QPointer<HomeModel>(this), turnID, actionID](PerformResult result) {
            if (self)
                self->finishSend(turnID, actionID, result);
        });
    });
}

void HomeModel::finishSend(const QUuid& turnID, const QUuid& actionID, const PerformResult& result)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const auto place = findAction(turnID, actionID);
    if (!place)
        return;
    QList<ChatTurn> turns = m_turns;
    turns[place->first].actions[place->second].status =
        result.ok ? ChatAction::Status::done(result.text) : ChatAction::Status::failed(result.text);
    setTurns(std::move(turns));
}

// ---- For the views -----------------------------------------------------------

QVariantList HomeModel::turnList() const
{
    QVariantList list;
    list.reserve(m_turns.size());
    for (const ChatTurn& turn : m_turns) {
        QVariantList memories;
        for (const SearchHit& hit : turn.memories)
            memories.append(hitMap(hit));
        QVariantList actions;
        for (const ChatAction& action : turn.actions)
            actions.append(actionMap(action));
        list.append(QVariantMap{
            {QStringLiteral("id"), turn.id.toString(QUuid::WithoutBraces)},
            {QStringLiteral("question"), turn.question},
            {QStringLiteral("answer"), turn.answer ? QVariant(*turn.answer) : QVariant()},
            {QStringLiteral("memories"), memories},
            {QStringLiteral("pending"), turn.pending},
            {QStringLiteral("at"), turn.at},
            {QStringLiteral("windowStart"), turn.window ? QVariant(turn.window->first) : QVariant()},
            {QStringLiteral("windowEnd"), turn.window ? QVariant(turn.window->second) : QVariant()},
            {QStringLiteral("actions"), actions},
            {QStringLiteral("proposing"), turn.proposing},
        });
    }
    return list;
}

QVariantList HomeModel::recentList() const
{
    QVariantList list;
    for (const AskHistoryRecord& record : m_recents)
        list.append(QVariantMap{{QStringLiteral("question"), record.question},
                                {QStringLiteral("answer"), record.answer},
                                {QStringLiteral("askedAt"), record.askedAt}});
    return list;
}

QVariantList HomeModel::agentList() const
{
    QVariantList list;
    for (const AgentCount& entry : m_agents)
        list.append(QVariantMap{{QStringLiteral("id"), entry.agent.id ? QVariant::fromValue(*entry.agent.id) : QVariant()},
                                {QStringLiteral("name"), entry.agent.name},
                                {QStringLiteral("runs"), entry.runs}});
    return list;
}

QVariantList HomeModel::slotList() const
{
    return DayStripState::toVariantList(m_slots);
}

} // namespace tavrik
