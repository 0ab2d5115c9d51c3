#include "ui/meetings/MeetingListModel.h"

#include "common/DayTitle.h"

#include "ui/meetings/MeetingsText.h"

namespace tavrik {

MeetingListModel::MeetingListModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

int MeetingListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

const MeetingRecord* MeetingListModel::meeting(int row) const
{
    return row >= 0 && row < m_rows.size() ? &m_rows[row].meeting : nullptr;
}

QVariant MeetingListModel::data(const QModelIndex& index, int role) const
{
    if (index.parent().isValid() || index.row() < 0 || index.row() >= m_rows.size())
        return {};
    const Row& row = m_rows[index.row()];
    switch (role) {
    case TitleRole:
        return meetingsview::displayTitle(row.meeting);
    case SubtitleRole:
        return meetingsview::rowSubtitle(row.meeting, m_now, m_locale);
    case DayLabelRole:
        return row.dayLabel;
    case StartsDayRole:
        return row.startsDay;
    case SelectedRole:
        // A meeting without an id matches no selection and no recording.
        return row.meeting.id && row.meeting.id == m_selectedID;
    case RecordingRole:
        return row.meeting.id && row.meeting.id == m_recordingID;
    default:
        return {};
    }
}

QHash<int, QByteArray> MeetingListModel::roleNames() const
{
    return {{TitleRole, "title"},         {SubtitleRole, "subtitle"}, {DayLabelRole, "dayLabel"},
            {StartsDayRole, "startsDay"}, {SelectedRole, "selected"}, {RecordingRole, "recording"}};
}

void MeetingListModel::setCalendar(const Calendar& calendar, const QLocale& locale)
{
    m_calendar = calendar;
    m_locale = locale;
    setMeetings(
        [this] {
            QList<MeetingRecord> meetings;
            for (const Row& row : m_rows)
                meetings << row.meeting;
            return meetings;
        }(),
        m_now);
}

void MeetingListModel::setMeetings(const QList<MeetingRecord>& meetings, const QDateTime& now)
{
    beginResetModel();
    m_now = now;
    m_rows.clear();
    for (const meetingsview::DayGroup& group : meetingsview::dayGroups(meetings, m_calendar)) {
        bool first = true;
        for (const MeetingRecord& meeting : group.meetings) {
            m_rows.append(Row{meeting, {}, first});
            first = false;
        }
    }
    label();
    endResetModel();
}

void MeetingListModel::label()
{
    for (Row& row : m_rows) {
        if (row.startsDay)
            row.dayLabel = dayTitle(m_calendar.startOfDay(row.meeting.startedAt), m_calendar, m_now, m_locale);
    }
}

void MeetingListModel::setNow(const QDateTime& now)
{
    m_now = now;
    label();
    changed({DayLabelRole, SubtitleRole});
}

void MeetingListModel::setSelectedID(std::optional<std::int64_t> id)
{
    if (id == m_selectedID)
        return;
    m_selectedID = id;
    changed({SelectedRole});
}

void MeetingListModel::setRecordingID(std::optional<std::int64_t> id)
{
    if (id == m_recordingID)
        return;
    m_recordingID = id;
    changed({RecordingRole, SubtitleRole});
}

void MeetingListModel::changed(const QList<int>& roles)
{
    if (!m_rows.isEmpty())
        emit dataChanged(index(0), index(rowCount() - 1), roles);
}

} // namespace tavrik
