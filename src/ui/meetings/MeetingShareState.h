#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace tavrik {

class MeetingsViewModel;

// The share sheet of one place that shows the meetings view: whether it is
// open, whether the page carries the transcript, and the shown meeting's
// page link with what went wrong publishing or remembering it. A part of
// MeetingsViewState, which tells it when another meeting comes on screen.
//
// Main thread.
class MeetingShareState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the meetings view state")
    Q_PROPERTY(bool showingShareSheet MEMBER m_showingShareSheet NOTIFY sheetChanged)
    Q_PROPERTY(bool shareTranscript MEMBER m_shareTranscript NOTIFY sheetChanged)
    // slug, url, title, meetingID, createdAt; empty when none.
    Q_PROPERTY(QVariantMap meetingLink READ meetingLink NOTIFY linkChanged)
    Q_PROPERTY(bool linked READ linked NOTIFY linkChanged)
    Q_PROPERTY(QString linkNotice READ linkNotice NOTIFY linkChanged) // "": none
    Q_PROPERTY(QString shareError READ shareError NOTIFY linkChanged) // "": none

public:
    static inline const QString kLinkNotSaved = QStringLiteral("This computer could not remember the page's link.");

    explicit MeetingShareState(QObject* parent = nullptr);

    void setModel(MeetingsViewModel* model);

    QVariantMap meetingLink() const { return m_meetingLink; }
    // The link belongs to the meeting shown now.
    bool linked() const;
    QString linkNotice() const { return m_linkNotice; }
    QString shareError() const { return m_shareError; }

    // Reads the shown meeting's newest link back from the store.
    Q_INVOKABLE void loadMeetingLink();
    Q_INVOKABLE void uploadMeetingPage();
    Q_INVOKABLE void removeMeetingPage();

signals:
    void sheetChanged();
    void linkChanged();

private:
    void linkSaved(const QVariantMap& link, const QString& error);

    QPointer<MeetingsViewModel> m_model;
    QMetaObject::Connection m_finished;
    bool m_showingShareSheet = false;
    bool m_shareTranscript = true;
    QVariantMap m_meetingLink;
    QString m_linkNotice;
    QString m_shareError;
};

} // namespace tavrik
