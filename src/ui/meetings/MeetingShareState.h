#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace tavrik {

class LibraryShareModel;
class MeetingsViewModel;
struct SharedLinkRecord;

// The share sheet of one place that shows the meetings view: whether it is
// open, whether the page carries the transcript, the shown meeting's page
// link as this computer knows it, and the sharing panel of the open sheet.
// The panel uploads through the meetings model and hands the created page
// back here; this state records it (and forgets it when the page is gone).
// A part of MeetingsViewState, which tells it when another meeting comes on
// screen.
//
// Main thread.
class MeetingShareState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the meetings view state")
    Q_PROPERTY(bool showingShareSheet READ showingShareSheet WRITE setShowingShareSheet NOTIFY sheetChanged)
    Q_PROPERTY(bool shareTranscript MEMBER m_shareTranscript NOTIFY sheetChanged)
    // slug, url, title, meetingID, createdAt; empty when none.
    Q_PROPERTY(QVariantMap meetingLink READ meetingLink NOTIFY linkChanged)
    Q_PROPERTY(bool linked READ linked NOTIFY linkChanged)
    // The panel of the open sheet; a new one each time the sheet opens.
    Q_PROPERTY(LibraryShareModel* panel READ panel NOTIFY sheetChanged)

public:
    explicit MeetingShareState(QObject* parent = nullptr);
    ~MeetingShareState() override;

    void setModel(MeetingsViewModel* model);

    bool showingShareSheet() const { return m_showingShareSheet; }
    void setShowingShareSheet(bool showing);
    QVariantMap meetingLink() const { return m_meetingLink; }
    // The link belongs to the meeting shown now.
    bool linked() const;
    LibraryShareModel* panel() const { return m_panel; }

    // Reads the shown meeting's newest link back from the store.
    Q_INVOKABLE void loadMeetingLink();

signals:
    void sheetChanged();
    void linkChanged();

private:
    void makePanel();
    void pageCreated(const SharedLinkRecord& link);
    void pageRemoved(const QString& slug);

    QPointer<MeetingsViewModel> m_model;
    bool m_showingShareSheet = false;
    bool m_shareTranscript = true;
    QVariantMap m_meetingLink;
    QPointer<LibraryShareModel> m_panel;
};

} // namespace tavrik
