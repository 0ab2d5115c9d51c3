#pragma once

#include "database/Records.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QLocale>
#include <QMap>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <optional>

namespace tavrik {

// The shown meeting's transcript as rows for the page's list: one row per
// line, with its time, speaker name (drawn only where a run of one speaker
// starts), text, translation and whether the audio is at it. The list view
// builds delegates only for the rows on screen, so a long meeting costs what
// its visible lines cost.
//
// Lines that only grow (a meeting being recorded) are appended, not reset,
// so the view keeps its place. The playing line changes two rows at most.
// Main thread.
class TranscriptLinesModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the meetings view state")
    Q_PROPERTY(int playingRow READ playingRow NOTIFY playingRowChanged)
public:
    enum Role {
        TimeRole = Qt::UserRole + 1,
        SpeakerRole, // display name
        SpeakerLabelRole, // stored label ("you", "others-2")
        IsYouRole,
        StartsRunRole,
        TextRole,
        TranslationRole, // empty when none
        PlayingRole,
    };
    Q_ENUM(Role)

    explicit TranscriptLinesModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setLocale(const QLocale& locale);
    // The meeting's lines in time order and its chosen speaker names.
    void setLines(const QList<TranscriptSegment>& lines, const QMap<QString, QString>& names);
    // The page's own translation wins over the live side panel's.
    void setTranslations(const QHash<std::int64_t, QString>& page, const QHash<std::int64_t, QString>& live);
    void setPlayingLine(std::optional<std::int64_t> lineID);

    const QList<TranscriptSegment>& lines() const { return m_lines; }
    const TranscriptSegment* line(int row) const;
    // -1 when no line plays.
    int playingRow() const { return m_playingRow; }

signals:
    void playingRowChanged();

private:
    QString translation(const TranscriptSegment& line) const;
    void indexFrom(qsizetype first);

    QLocale m_locale;
    QList<TranscriptSegment> m_lines;
    QList<bool> m_startsRun;
    QMap<QString, QString> m_names;
    QHash<std::int64_t, int> m_rowOfID;
    QHash<std::int64_t, QString> m_pageTranslations;
    QHash<std::int64_t, QString> m_liveTranslations;
    std::optional<std::int64_t> m_playingID;
    int m_playingRow = -1;
};

} // namespace tavrik
