#include "ui/home/ChatTurnsModel.h"

#include "ui/home/HomeText.h"
#include "ui/home/InlineMarkdown.h"

#include <QSet>
#include <QVariantMap>

#include <algorithm>

namespace tavrik {
namespace {

QString symbolOf(ChatAction::Target::Kind kind)
{
    switch (kind) {
    case ChatAction::Target::Kind::app:
        return QStringLiteral("paperplane");
    case ChatAction::Target::Kind::email:
        return QStringLiteral("envelope");
    case ChatAction::Target::Kind::copy:
        return QStringLiteral("doc.on.doc");
    }
    return {};
}

QVariantMap actionMap(const ChatAction& action)
{
    const bool app = action.target.kind == ChatAction::Target::Kind::app;
    return {
        {QStringLiteral("id"), action.id.toString(QUuid::WithoutBraces)},
        {QStringLiteral("kind"), int(action.target.kind)},
        {QStringLiteral("symbol"), symbolOf(action.target.kind)},
        {QStringLiteral("appName"), app ? displayName(action.target.connector) : QString()},
        {QStringLiteral("to"), action.target.to},
        {QStringLiteral("buttonText"), action.target.title()},
        {QStringLiteral("title"), action.title},
        {QStringLiteral("body"), action.body},
        {QStringLiteral("status"), int(action.status.kind)},
        {QStringLiteral("statusText"), action.status.text},
    };
}

} // namespace

ChatTurnsModel::ChatTurnsModel(HomeModel* home, QObject* parent)
    : QAbstractListModel(parent)
    , m_home(home)
{
    if (!home)
        return;
    m_turns = home->turns();
    connect(home, &HomeModel::turnsChanged, this, &ChatTurnsModel::follow);
}

int ChatTurnsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_turns.size());
}

const ChatTurn* ChatTurnsModel::turn(int row) const
{
    return row >= 0 && row < m_turns.size() ? &m_turns[row] : nullptr;
}

QHash<int, QByteArray> ChatTurnsModel::roleNames() const
{
    return {
        {IdRole, "turnId"},         {QuestionRole, "question"}, {HasWindowRole, "hasWindow"}, {WindowTextRole, "windowText"},
        {PendingRole, "pending"},   {AnsweredRole, "answered"}, {AnswerRole, "answer"},       {AnswerHtmlRole, "answerHtml"},
        {TimeTextRole, "timeText"}, {SourcesRole, "sources"},   {ProposingRole, "proposing"}, {ActionsRole, "actions"},
    };
}

QVariant ChatTurnsModel::data(const QModelIndex& index, int role) const
{
    const ChatTurn* shown = index.isValid() ? turn(index.row()) : nullptr;
    if (!shown || !m_home)
        return {};
    switch (role) {
    case IdRole:
        return shown->id.toString(QUuid::WithoutBraces);
    case QuestionRole:
        return shown->question;
    case HasWindowRole:
        return shown->window.has_value();
    case WindowTextRole:
        return shown->window ? rangeText(shown->window->first, shown->window->second, m_home->services().clock->now(), m_home->calendar())
                             : QString();
    case PendingRole:
        return shown->pending;
    case AnsweredRole:
        return !shown->pending && shown->answer.has_value();
    case AnswerRole:
        return shown->answer.value_or(QString());
    case AnswerHtmlRole:
        return shown->answer ? inlineMarkdown(*shown->answer) : QString();
    case TimeTextRole:
        return shortTimeText(shown->at, m_home->calendar());
    case SourcesRole: {
        const Calendar calendar = m_home->calendar();
        QVariantList sources;
        for (int i = 0; i < std::min<qsizetype>(kMaxSources, shown->memories.size()); ++i) {
            const SearchHit& hit = shown->memories[i];
            sources.append(QVariantMap{{QStringLiteral("chipText"), sourceChipText(hit, calendar)},
                                       {QStringLiteral("accessibleLabel"), sourceAccessibleLabel(i + 1, hit, calendar)},
                                       {QStringLiteral("bundleID"), hit.bundleID}});
        }
        return sources;
    }
    case ProposingRole:
        return shown->proposing;
    case ActionsRole: {
        QVariantList actions;
        for (const ChatAction& action : shown->actions)
            actions.append(actionMap(action));
        return actions;
    }
    default:
        return {};
    }
}

void ChatTurnsModel::follow()
{
    const QList<ChatTurn>& next = m_home->turns();
    const int before = int(m_turns.size());

    // Turns that went, from the back so the rows ahead keep their numbers.
    QSet<QUuid> kept;
    for (const ChatTurn& turn : next)
        kept.insert(turn.id);
    for (int row = int(m_turns.size()) - 1; row >= 0;) {
        if (kept.contains(m_turns[row].id)) {
            --row;
            continue;
        }
        int first = row;
        while (first > 0 && !kept.contains(m_turns[first - 1].id))
            --first;
        beginRemoveRows({}, first, row);
        m_turns.remove(first, row - first + 1);
        endRemoveRows();
        row = first - 1;
    }

    // The home model only appends, empties and replaces, so what is left is
    // in the new order; insert the newcomers and report changed turns.
    for (int row = 0; row < next.size(); ++row) {
        if (row < m_turns.size() && m_turns[row].id == next[row].id) {
            if (!(m_turns[row] == next[row])) {
                m_turns[row] = next[row];
                emit dataChanged(index(row), index(row));
            }
            continue;
        }
        const bool moved = std::any_of(m_turns.begin() + std::min<qsizetype>(row, m_turns.size()), m_turns.end(),
                                       [&](const ChatTurn& shown) { return shown.id == next[row].id; });
        if (moved)
            break;
        beginInsertRows({}, row, row);
        m_turns.insert(row, next[row]);
        endInsertRows();
    }
    // Anything else (an order the home model never makes): start over.
    if (m_turns != next) {
        beginResetModel();
        m_turns = next;
        endResetModel();
    }
    if (int(m_turns.size()) != before)
        emit countChanged();
}

} // namespace tavrik
