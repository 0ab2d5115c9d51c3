#include "ui/meetings/TranscriptLinesModel.h"

#include "speech/speakers/SpeakerDisplayName.h"
#include "ui/meetings/MeetingsText.h"

#include <algorithm>

namespace tavrik {

TranscriptLinesModel::TranscriptLinesModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

int TranscriptLinesModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_lines.size());
}

QVariant TranscriptLinesModel::data(const QModelIndex& index, int role) const
{
    const TranscriptSegment* segment = line(index.row());
    if (!segment || index.parent().isValid())
        return {};
    switch (role) {
    case TimeRole:
        return meetingsview::lineTime(segment->at, m_locale);
    case SpeakerRole:
        return speakerDisplayName(segment->speaker, m_names);
    case SpeakerLabelRole:
        return segment->speaker;
    case IsYouRole:
        return segment->speaker == u"you";
    case StartsRunRole:
        return m_startsRun.value(index.row());
    case TextRole:
        return segment->text;
    case TranslationRole:
        return translation(*segment);
    case PlayingRole:
        return index.row() == m_playingRow;
    default:
        return {};
    }
}

QHash<int, QByteArray> TranscriptLinesModel::roleNames() const
{
    return {
        {TimeRole, "time"},
        {SpeakerRole, "speaker"},
        {SpeakerLabelRole, "speakerLabel"},
        {IsYouRole, "isYou"},
        {StartsRunRole, "startsRun"},
        {TextRole, "lineText"},
        {TranslationRole, "translation"},
        {PlayingRole, "playing"},
    };
}

void TranscriptLinesModel::setLocale(const QLocale& locale)
{
    m_locale = locale;
    if (!m_lines.isEmpty())
        emit dataChanged(index(0), index(rowCount() - 1), {TimeRole});
}

const TranscriptSegment* TranscriptLinesModel::line(int row) const
{
    return row >= 0 && row < m_lines.size() ? &m_lines[row] : nullptr;
}

void TranscriptLinesModel::setLines(const QList<TranscriptSegment>& lines, const QMap<QString, QString>& names)
{
    const bool sameNames = names == m_names;
    const qsizetype old = m_lines.size();
    const bool grows = sameNames && lines.size() > old && std::equal(m_lines.cbegin(), m_lines.cend(), lines.cbegin());
    if (sameNames && lines == m_lines)
        return;
    if (grows) {
        beginInsertRows({}, static_cast<int>(old), static_cast<int>(lines.size() - 1));
        m_lines = lines;
        m_startsRun = meetingsview::makeRuns(m_lines);
        indexFrom(old);
        endInsertRows();
    } else {
        beginResetModel();
        m_lines = lines;
        m_names = names;
        m_startsRun = meetingsview::makeRuns(m_lines);
        m_rowOfID.clear();
        indexFrom(0);
        endResetModel();
    }
    // The playing line may have arrived or gone with the new lines.
    const std::optional<std::int64_t> playing = m_playingID;
    m_playingID.reset();
    m_playingRow = -1;
    setPlayingLine(playing);
    if (!grows)
        emit playingRowChanged();
}

void TranscriptLinesModel::indexFrom(qsizetype first)
{
    for (qsizetype row = first; row < m_lines.size(); ++row) {
        if (m_lines[row].id)
            m_rowOfID.insert(*m_lines[row].id, static_cast<int>(row));
    }
}

void TranscriptLinesModel::setTranslations(const QHash<std::int64_t, QString>& page, const QHash<std::int64_t, QString>& live)
{
    if (page == m_pageTranslations && live == m_liveTranslations)
        return;
    m_pageTranslations = page;
    m_liveTranslations = live;
    if (!m_lines.isEmpty())
        emit dataChanged(index(0), index(rowCount() - 1), {TranslationRole});
}

QString TranscriptLinesModel::translation(const TranscriptSegment& line) const
{
    if (!line.id)
        return {};
    const auto page = m_pageTranslations.constFind(*line.id);
    if (page != m_pageTranslations.cend())
        return *page;
    return m_liveTranslations.value(*line.id);
}

void TranscriptLinesModel::setPlayingLine(std::optional<std::int64_t> lineID)
{
    const int row = lineID ? m_rowOfID.value(*lineID, -1) : -1;
    m_playingID = lineID;
    if (row == m_playingRow)
        return;
    const int before = m_playingRow;
    m_playingRow = row;
    for (const int changed : {before, row}) {
        if (changed >= 0)
            emit dataChanged(index(changed), index(changed), {PlayingRole});
    }
    emit playingRowChanged();
}

} // namespace tavrik
