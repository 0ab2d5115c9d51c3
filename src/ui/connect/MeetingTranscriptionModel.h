#pragma once

#include "ui/connect/ModelPackageRowModel.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tavrik {

// The "Meeting transcription" card: a row for every speech package of the
// catalogue and a note on how meetings are transcribed, which follows the
// packages' install state. Main thread only.
class MeetingTranscriptionModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings window")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QList<QObject*> rows READ rows CONSTANT)
    Q_PROPERTY(QString note READ note NOTIFY noteChanged)
public:
    static inline const QString kTitle = QStringLiteral("Meeting transcription");
    static inline const QString kInstalledNote =
        QStringLiteral("Meetings are transcribed in whatever language is spoken, on this computer. No language to pick.");
    static inline const QString kMissingNote = QStringLiteral("Without it, meetings are not transcribed on this computer.");

    MeetingTranscriptionModel(const QList<ModelPackage>& catalogue, const ModelPackageRowModel::Services& services,
                              QObject* parent = nullptr);

    QString title() const { return kTitle; }
    QList<QObject*> rows() const { return m_rows; }
    QString note() const { return m_note; }

signals:
    void noteChanged();

private:
    QString currentNote() const;
    void refresh();

    QList<QObject*> m_rows; // children
    QString m_note;
};

} // namespace tavrik
