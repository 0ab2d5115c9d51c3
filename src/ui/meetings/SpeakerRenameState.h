#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tavrik {

class MeetingsViewModel;
class TranscriptLinesModel;

// The speaker naming sheet of one place that shows the meetings view: which
// speaker is being named and the draft name. A part of MeetingsViewState.
//
// Main thread.
class SpeakerRenameState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the meetings view state")
    Q_PROPERTY(QString renaming READ renaming NOTIFY changed) // "": no sheet
    Q_PROPERTY(QString renameDraft MEMBER m_renameDraft NOTIFY changed)
    Q_PROPERTY(QString renameTitle READ renameTitle NOTIFY changed)

public:
    explicit SpeakerRenameState(const TranscriptLinesModel& lines, QObject* parent = nullptr);

    void setModel(MeetingsViewModel* model) { m_model = model; }

    QString renaming() const { return m_renaming.value_or(QString()); }
    QString renameTitle() const;

    // A click on a line's speaker: opens the sheet, never for "you".
    Q_INVOKABLE void beginRenaming(int row);
    Q_INVOKABLE void cancelRename();
    Q_INVOKABLE void saveSpeakerName();

signals:
    void changed();

private:
    const TranscriptLinesModel& m_lines;
    QPointer<MeetingsViewModel> m_model;
    std::optional<QString> m_renaming;
    QString m_renameDraft;
};

} // namespace tavrik
