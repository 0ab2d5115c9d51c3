#include "ui/rewind/RewindChat.h"

#include "common/Log.h"
#include "common/MainThread.h"
#include "common/Text.h"
#include "database/Database.h"
#include "database/HistoryStore.h"
#include "ui/rewind/RewindWork.h"
#include "ui/rewind/text/RewindText.h"

#include <QPointer>
#include <QRegularExpression>

#include <algorithm>

namespace tavrik {

namespace {

QVariantMap hitMap(const SearchHit& hit)
{
    return {
        {QStringLiteral("id"), QVariant::fromValue(qint64(hit.id))},
        {QStringLiteral("capturedAt"), hit.capturedAt},
        {QStringLiteral("bundleID"), hit.bundleID},
        {QStringLiteral("appName"), hit.appName},
        {QStringLiteral("windowTitle"), hit.windowTitle},
        {QStringLiteral("url"), hit.url ? QVariant(*hit.url) : QVariant()},
        {QStringLiteral("snippet"), hit.snippet},
    };
}

} // namespace

// ---- The thread ----------------------------------------------------------------

int RewindThread::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_turns.size());
}

QHash<int, QByteArray> RewindThread::roleNames() const
{
    return {
        {QuestionRole, "question"}, {AnswerRole, "answer"},           {PendingRole, "pending"},
        {MemoriesRole, "memories"}, {WindowStartRole, "windowStart"}, {WindowEndRole, "windowEnd"},
    };
}

QVariant RewindThread::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_turns.size())
        return {};
    const RewindTurn& turn = m_turns[index.row()];
    switch (role) {
    case QuestionRole:
        return turn.question;
    case AnswerRole:
        return turn.answer ? QVariant(*turn.answer) : QVariant();
    case PendingRole:
        return !turn.answer.has_value();
    case MemoriesRole: {
        QVariantList memories;
        for (const SearchHit& hit : turn.memories)
            memories.append(hitMap(hit));
        return memories;
    }
    case WindowStartRole:
        return turn.window ? QVariant(turn.window->start) : QVariant();
    case WindowEndRole:
        return turn.window ? QVariant(turn.window->end) : QVariant();
    default:
        return {};
    }
}

void RewindThread::append(const RewindTurn& turn)
{
    const int row = int(m_turns.size());
    beginInsertRows({}, row, row);
    m_turns.append(turn);
    endInsertRows();
    emit countChanged();
}

bool RewindThread::replace(const RewindTurn& turn)
{
    const auto found = std::find_if(m_turns.begin(), m_turns.end(), [&](const RewindTurn& t) { return t.id == turn.id; });
    if (found == m_turns.end())
        return false;
    if (*found == turn)
        return true;
    *found = turn;
    const QModelIndex changed = index(int(found - m_turns.begin()));
    emit dataChanged(changed, changed);
    return true;
}

void RewindThread::clear()
{
    if (m_turns.isEmpty())
        return;
    beginResetModel();
    m_turns.clear();
    endResetModel();
    emit countChanged();
}

// ---- The chat ------------------------------------------------------------------

RewindChat::RewindChat(Services services, SearchViewModel& search, Hooks hooks, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_search(search)
    , m_hooks(std::move(hooks))
    , m_thread(new RewindThread(this))
{
    m_hadQuery = hasQuery();
    connect(&m_search, &SearchViewModel::queryChanged, this, [this] {
        if (rewind::update(m_hadQuery, hasQuery()))
            emit hasQueryChanged();
    });
}

std::shared_ptr<Database> RewindChat::database() const
{
    return m_services.database ? m_services.database() : nullptr;
}

bool RewindChat::hasQuery() const
{
    return rewind::hasQuery(m_search.query());
}

void RewindChat::setAsking(bool asking)
{
    if (rewind::update(m_asking, asking))
        emit askingChanged();
}

void RewindChat::setBuildingSkill(bool building)
{
    if (rewind::update(m_buildingSkill, building))
        emit buildingSkillChanged();
}

void RewindChat::setLastSkillName(const std::optional<QString>& name)
{
    if (rewind::update(m_lastSkillName, name))
        emit lastSkillNameChanged();
}

void RewindChat::clearThread()
{
    m_thread->clear();
}

void RewindChat::ask(const QString& question)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const QString trimmed = trimmedSpacesAndTabs(question).toString();
    if (trimmed.isEmpty() || m_asking)
        return;
    std::shared_ptr<Database> db = database();
    if (!db)
        return;
    if (m_hooks.asked)
        m_hooks.asked();
    const RewindTurn asked{QUuid::createUuid(), trimmed, std::nullopt, {}, m_hooks.selection ? m_hooks.selection() : std::nullopt};
    m_thread->append(asked);
    setAsking(true);

    QList<SearchHit> seeds = m_search.allHits();
    if (seeds.size() > kAskSeeds)
        seeds.resize(kAskSeeds);
    const bool learns = m_services.learnsAboutUser ? m_services.learnsAboutUser() : true;
    std::optional<AskEngine::Window> window;
    if (asked.window)
        window = AskEngine::Window{asked.window->start, asked.window->end};
    QPointer<RewindChat> self(this);
    runInBackground(m_services.background, [this, self, db, engine = m_services.ask, asked, window, seeds, learns] {
        QStringList notes;
        if (learns)
            notes = rewind::orEmpty<QStringList>([&] { return db->history().profileNoteTexts(); });
        AskEngine::Outcome outcome;
        if (engine)
            outcome = rewind::orEmpty<AskEngine::Outcome>([&] { return engine(asked.question, window, seeds, *db, notes); });
        runOnMain(self, [this, asked, outcome = std::move(outcome)] {
            RewindTurn answered = asked;
            answered.answer = outcome.answer.value_or(kNoModelAnswer);
            answered.memories = outcome.hits;
            answered.window =
                outcome.window ? std::optional<DateSpan>(DateSpan{outcome.window->first, outcome.window->second}) : std::nullopt;
            // A chat cleared meanwhile stays cleared.
            m_thread->replace(answered);
            setAsking(false);
            // A question typed into the search field is cleared once
            // answered, unless the user changed the field since.
            if (m_search.query() == asked.question)
                m_search.setQuery(QString());
        });
    });
}

void RewindChat::buildSkill()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const std::optional<DateSpan> picked = m_hooks.selection ? m_hooks.selection() : std::nullopt;
    if (!picked)
        return;
    std::shared_ptr<Database> db = database();
    if (!db || m_buildingSkill)
        return;
    if (!m_services.buildSkill) {
        qCInfo(lcApp, "No skill builder: skills cannot be built from Rewind");
        return;
    }
    setBuildingSkill(true);
    setLastSkillName(std::nullopt);
    QPointer<RewindChat> self(this);
    runInBackground(m_services.background, [this, self, db, build = m_services.buildSkill, picked = *picked] {
        const std::optional<QString> name = rewind::orEmpty<std::optional<QString>>([&] { return build(*db, picked.start, picked.end); });
        runOnMain(self, [this, name] {
            if (name)
                setLastSkillName(name);
            setBuildingSkill(false);
        });
    });
}

void RewindChat::openHit(qint64 id)
{
    for (const SearchHit& hit : m_search.allHits()) {
        if (hit.id == id) {
            if (m_hooks.open)
                m_hooks.open(hit);
            return;
        }
    }
}

void RewindChat::openMemory(int turn, int memory)
{
    const QList<RewindTurn>& turns = m_thread->turns();
    if (turn < 0 || turn >= turns.size())
        return;
    const QList<SearchHit>& memories = turns[turn].memories;
    if (memory >= 0 && memory < memories.size() && m_hooks.open)
        m_hooks.open(memories[memory]);
}

QString RewindChat::answerHtml(const QString& answer)
{
    // Escaped first, so captured or generated markup never becomes markup;
    // the patterns then see only the escaped text.
    QString html = answer.toHtmlEscaped();
    static const QRegularExpression link(QStringLiteral(R"(\[([^\]\n]+)\]\(([^)\s]+)\))"));
    QString linked;
    qsizetype last = 0;
    for (auto it = link.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        linked += html.mid(last, m.capturedStart() - last);
        // The address was escaped with the rest; &amp; is the one entity a URL keeps.
        QString address = m.captured(2);
        address.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        if (rewind::isOpenableLink(address))
            linked += QStringLiteral("<a href=\"%1\">%2</a>")
                          .arg(QUrl(address, QUrl::StrictMode).toString(QUrl::FullyEncoded).toHtmlEscaped(), m.captured(1));
        else
            linked += m.captured(1);
        last = m.capturedEnd();
    }
    linked += html.mid(last);
    static const QRegularExpression bold(QStringLiteral(R"(\*\*([^*\n]+)\*\*)"));
    static const QRegularExpression italic(QStringLiteral(R"((?<![\w*])\*([^*\n]+)\*(?![\w*]))"));
    static const QRegularExpression code(QStringLiteral(R"(`([^`\n]+)`)"));
    linked.replace(bold, QStringLiteral("<b>\\1</b>"));
    linked.replace(italic, QStringLiteral("<i>\\1</i>"));
    linked.replace(code, QStringLiteral("<code>\\1</code>"));
    linked.replace(u'\n', QStringLiteral("<br>"));
    return linked;
}

} // namespace tavrik
