#pragma once

#include "common/Calendar.h"
#include "database/Records.h"

#include <QAbstractListModel>
#include <QList>
#include <QLocale>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <optional>

namespace tavrik {

// The meetings of the list pane as rows for a list view, in the model's
// order: each row knows its day group's caption and whether it opens the
// group (a caption is drawn above it), its title and "time · length", and
// whether it is selected or being recorded. Main thread.
class MeetingListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the meetings view state")
public:
    enum Role {
        TitleRole = Qt::UserRole + 1,
        SubtitleRole,
        DayLabelRole,
        StartsDayRole,
        SelectedRole,
        RecordingRole,
    };
    Q_ENUM(Role)

    explicit MeetingListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setCalendar(const Calendar& calendar, const QLocale& locale);
    // Rebuilds the rows; `now` dates the captions and running lengths.
    void setMeetings(const QList<MeetingRecord>& meetings, const QDateTime& now);
    // Rewrites the captions and lengths for a later now (a running meeting
    // grows, a day turns into "Yesterday").
    void setNow(const QDateTime& now);
    void setSelectedID(std::optional<std::int64_t> id);
    void setRecordingID(std::optional<std::int64_t> id);

    const MeetingRecord* meeting(int row) const;

private:
    struct Row {
        MeetingRecord meeting;
        QString dayLabel;
        bool startsDay = false;
    };
    void label();
    void changed(const QList<int>& roles);

    Calendar m_calendar = Calendar::current();
    QLocale m_locale;
    QDateTime m_now;
    QList<Row> m_rows;
    std::optional<std::int64_t> m_selectedID;
    std::optional<std::int64_t> m_recordingID;
};

} // namespace tavrik
