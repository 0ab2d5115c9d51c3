#include "ui/agents/PluginListModel.h"

#include <QSet>

namespace tavrik {

namespace {

PluginListModel::Approval shown(Plugins::Approval approval)
{
    switch (approval) {
    case Plugins::Approval::approved:
        return PluginListModel::Approval::Approved;
    case Plugins::Approval::changed:
        return PluginListModel::Approval::Changed;
    case Plugins::Approval::notApproved:
        break;
    }
    return PluginListModel::Approval::NotApproved;
}

// Rows are known by folder name and kind: a folder that starts or stops
// loading is another row.
QString keyOf(bool isProblem, const QString& slug)
{
    return (isProblem ? u'!' : u'+') + slug;
}

} // namespace

PluginListModel::PluginListModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

QString PluginListModel::subtitle(const Plugin& plugin)
{
    return (plugin.description.isEmpty() ? plugin.run : plugin.description) + QStringLiteral(" \u00b7 Use it in an agent: Send to \u2192 ")
        + plugin.name;
}

QString PluginListModel::badge(Plugins::Approval approval)
{
    switch (approval) {
    case Plugins::Approval::approved:
        return QStringLiteral("Approved");
    case Plugins::Approval::changed:
        return QStringLiteral("Changed, approve again");
    case Plugins::Approval::notApproved:
        break;
    }
    return QStringLiteral("Needs approval");
}

int PluginListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant PluginListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row& row = m_rows[index.row()];
    switch (role) {
    case SlugRole:
        return row.slug;
    case NameRole:
        return row.name;
    case SubtitleRole:
        return row.subtitle;
    case ApprovalRole:
        return int(row.approval);
    case BadgeRole:
        return row.badge;
    case IsProblemRole:
        return row.isProblem;
    case MessageRole:
        return row.message;
    }
    return {};
}

QHash<int, QByteArray> PluginListModel::roleNames() const
{
    return {{SlugRole, "slug"},   {NameRole, "name"},           {SubtitleRole, "subtitle"}, {ApprovalRole, "approval"},
            {BadgeRole, "badge"}, {IsProblemRole, "isProblem"}, {MessageRole, "message"}};
}

std::optional<Plugin> PluginListModel::plugin(int row) const
{
    if (row < 0 || row >= m_rows.size())
        return std::nullopt;
    return m_rows[row].plugin;
}

void PluginListModel::setListing(const QList<Entry>& plugins, const QList<std::pair<QString, QString>>& problems)
{
    QList<Row> next;
    next.reserve(plugins.size() + problems.size());
    for (const Entry& entry : plugins) {
        next.append({false, entry.plugin.slug, entry.plugin.name, subtitle(entry.plugin), shown(entry.approval), badge(entry.approval),
                     QString(), entry.plugin});
    }
    for (const auto& [folder, message] : problems)
        next.append({true, folder, folder, message, Approval::NotApproved, QStringLiteral("Cannot load"), message, std::nullopt});

    QSet<QString> nextKeys;
    for (const Row& row : next)
        nextKeys.insert(keyOf(row.isProblem, row.slug));
    const int before = int(m_rows.size());

    // After step i the first i + 1 rows equal the new list's; rows that
    // stay keep their place, so a view scrolled to them does not jump.
    for (int i = 0; i < next.size(); ++i) {
        while (i < m_rows.size() && !nextKeys.contains(keyOf(m_rows[i].isProblem, m_rows[i].slug))) {
            beginRemoveRows({}, i, i);
            m_rows.removeAt(i);
            endRemoveRows();
        }
        if (i < m_rows.size() && m_rows[i].isProblem == next[i].isProblem && m_rows[i].slug == next[i].slug) {
            if (!(m_rows[i] == next[i])) {
                m_rows[i] = next[i];
                emit dataChanged(index(i), index(i));
            }
            continue;
        }
        beginInsertRows({}, i, i);
        m_rows.insert(i, next[i]);
        endInsertRows();
    }
    if (m_rows.size() > next.size()) {
        beginRemoveRows({}, int(next.size()), int(m_rows.size()) - 1);
        m_rows.resize(next.size());
        endRemoveRows();
    }
    if (before != m_rows.size())
        emit countChanged();
}

} // namespace tavrik
