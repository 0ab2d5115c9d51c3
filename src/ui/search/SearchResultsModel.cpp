#include "ui/search/SearchResultsModel.h"

namespace tavrik {

QVariant SearchResultsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row& row = m_rows[index.row()];
    const SearchHit& hit = row.hit;
    switch (role) {
    case HitIDRole:
        return QVariant::fromValue(qint64(hit.id));
    case SectionRole:
        return row.section;
    case KindRole:
        return kindOf(hit);
    case AppNameRole:
        return hit.appName;
    case BundleIDRole:
        return hit.bundleID;
    case WindowTitleRole:
        return hit.windowTitle;
    case SnippetRole:
        return hit.snippet;
    case CapturedAtRole:
        return hit.capturedAt;
    case PinnedRole:
        return hit.pinned;
    case NoteRole:
        return hit.note.value_or(QString());
    case UrlRole:
        return hit.url.value_or(QString());
    case RelatedRole:
        return hit.related;
    case SourceRole:
        return rawValue(hit.source);
    case TitleRole:
        return hit.windowTitle.isEmpty() ? hit.appName : hit.windowTitle;
    case TimeRole:
        return m_timeText ? m_timeText(hit.capturedAt) : hit.capturedAt.toString();
    case CopiedRole:
        return hit.source == TextSource::clipboard;
    default:
        return {};
    }
}

QString SearchResultsModel::sectionAt(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows.at(row).section : QString();
}

QHash<int, QByteArray> SearchResultsModel::roleNames() const
{
    return {{HitIDRole, "hitID"},       {SectionRole, "section"},
            {KindRole, "kind"},         {AppNameRole, "appName"},
            {BundleIDRole, "bundleID"}, {WindowTitleRole, "windowTitle"},
            {SnippetRole, "snippet"},   {CapturedAtRole, "capturedAt"},
            {PinnedRole, "pinned"},     {NoteRole, "note"},
            {UrlRole, "url"},           {RelatedRole, "related"},
            {SourceRole, "source"},     {TitleRole, "title"},
            {TimeRole, "time"},         {CopiedRole, "copied"}};
}

void SearchResultsModel::setRows(QList<Row> rows)
{
    const QList<Row> before = m_rows; // shared, not copied
    const bool counted = replaceRows(rows);
    // A row left as it was may open a day now, or no longer, because the row
    // before it changed; views that draw the heading from the row before
    // (sectionAt) learn it here.
    const auto opens = [](const QList<Row>& list, qsizetype at) { return list[at - 1].section != list[at].section; };
    for (qsizetype at = 1; at < std::min(before.size(), m_rows.size()); ++at) {
        if (before[at] == m_rows[at] && opens(before, at) != opens(m_rows, at))
            emit dataChanged(index(int(at)), index(int(at)), {SectionRole});
    }
    if (counted)
        emit countChanged();
}

void SearchResultsModel::refresh(std::int64_t id, const SearchHit& hit)
{
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].hit.id != id)
            continue;
        m_rows[i].hit = hit;
        emit dataChanged(index(i), index(i));
    }
}

int SearchResultsModel::rowOf(std::int64_t id) const
{
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].hit.id == id)
            return i;
    return -1;
}

QString SearchResultsModel::kindOf(const SearchHit& hit)
{
    if (hit.bundleID == SearchHit::kMeetingBundleID)
        return QStringLiteral("meeting");
    if (hit.bundleID == SearchHit::kFileBundleID)
        return QStringLiteral("file");
    return QStringLiteral("capture");
}

} // namespace tavrik
