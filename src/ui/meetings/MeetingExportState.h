#pragma once

#include "common/Clock.h"
#include "database/RecordingRecord.h"
#include "sharing/ShareRecords.h"
#include "sharing/ShareService.h"
#include "ui/sharing/LibraryShareModel.h"
#include "ui/meetings/MeetingShown.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tavrik {

class ClipboardWriter;
class Database;
class MeetingTranslationState;

// The ways the shown meeting leaves the window: a PDF, Markdown text (copied
// or saved), a shared page with its link kept on this computer, items sent to
// the reminders app, and a plain summary on the clipboard. A part of
// MeetingsViewModel; a way whose service is missing is not offered.
//
// Main thread.
class MeetingExportState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the meetings model")
    // The transcript is empty and the meeting has no summary.
    Q_PROPERTY(bool nothingToShare READ nothingToShare NOTIFY shareableChanged)
    Q_PROPERTY(bool copied READ copied NOTIFY copiedChanged)
    Q_PROPERTY(bool canExportPDF READ canExportPDF CONSTANT)
    Q_PROPERTY(bool canShareText READ canShareText CONSTANT)
    Q_PROPERTY(bool canSharePage READ canSharePage CONSTANT)
    Q_PROPERTY(bool canAddReminders READ canAddReminders CONSTANT)

public:
    static constexpr Clock::Duration kCopiedFor{1500};

    // The body of a shared meeting page.
    using MeetingContent = share::MeetingContent;

    // The outcome of adding items to the reminders app.
    struct RemindersOutcome {
        std::optional<int> added; // success with a count
        std::optional<QString> message; // failure, with or without a message
    };

    // The application's services; an empty one hides its control.
    struct Services {
        std::function<std::shared_ptr<Database>()> database;
        Clock* clock = nullptr; // required
        std::shared_ptr<ClipboardWriter> clipboard;
        // Builds the PDF of a meeting and saves it: at `destination`, or
        // where a save panel suggesting `suggestedName` says.
        std::function<void(const MeetingRecord& meeting, const QList<TranscriptSegment>& lines,
                           const QHash<std::int64_t, QString>& translations, const QString& suggestedName,
                           const std::optional<QString>& destination)>
            exportPDF;
        // The meeting as a Markdown note.
        std::function<QString(const MeetingRecord& meeting, const QList<TranscriptSegment>& lines)> markdownNote;
        // Sends a meeting page; `done` runs on the main thread.
        std::function<void(const QString& title, const MeetingContent& content, std::function<void(ShareResult<share::Created>)> done)>
            createMeetingPage;
        // What the share sheet's panel uses; without a service the page cannot be shared.
        LibraryShareModel::Services sharePanel;
        std::function<void(const QStringList& items, const QString& notes, std::function<void(RemindersOutcome)> done)> addToReminders;
    };

    // The PDF carries `translation`'s lines.
    MeetingExportState(const MeetingShown& shown, const MeetingTranslationState& translation, Services services, QObject* parent = nullptr);
    ~MeetingExportState() override;

    bool nothingToShare() const;
    bool copied() const { return m_copied; }
    bool canExportPDF() const { return bool(m_services.exportPDF); }
    bool canShareText() const { return bool(m_services.markdownNote); }
    bool canSharePage() const { return m_services.createMeetingPage && m_services.sharePanel.service; }
    const LibraryShareModel::Services& sharePanelServices() const { return m_services.sharePanel; }
    bool canAddReminders() const { return bool(m_services.addToReminders); }

    std::optional<MeetingContent> shareContent(bool includeTranscript) const;
    // The PDF's suggested name: the title (or "Meeting"), a space, the start's date.
    QString pdfName() const;
    // The clipboard summary's text; empty without a meeting.
    QString summaryText() const;
    // "From Tavrik · title · date": the notes of reminders made from the meeting.
    QString reminderNote() const;
    // The rows of a list text with bullets, boxes and dashes trimmed off.
    static QStringList listItems(const std::optional<QString>& text);
    // The shown meeting changed, or its lines.
    void shownChanged() { emit shareableChanged(); }

    Q_INVOKABLE void exportPDF(const QString& destination = QString());
    Q_INVOKABLE QString markdownNote() const;
    Q_INVOKABLE void copyMarkdown();
    // Writes the note to a local file (0600); false when it could not.
    Q_INVOKABLE bool saveMarkdown(const QUrl& file);
    Q_INVOKABLE void copySummary();
    Q_INVOKABLE void resetCopied();
    // Sends the shown meeting's page titled `title`; without content it fails
    // with "This meeting has nothing to share yet.". `done` runs on the main thread.
    void uploadMeetingPage(bool includeTranscript, const QString& title, std::function<void(ShareResult<share::Created>)> done);
    // Remembers an uploaded page of meeting `meetingID` on this computer (a
    // failed save is dropped: the sheet still follows the upload).
    SharedLinkRecord pageCreated(const share::Created& created, const QString& title, std::optional<std::int64_t> meetingID);
    // slug, url, title, meetingID, createdAt.
    static QVariantMap linkMap(const SharedLinkRecord& link);
    // The newest shared link of the shown meeting: slug, url, title,
    // meetingID, createdAt; empty when none.
    Q_INVOKABLE QVariantMap meetingLink() const;
    Q_INVOKABLE void removeMeetingLink(const QString& slug);
    // remindersSent tells how it went.
    Q_INVOKABLE void sendToReminders(const QStringList& items);

signals:
    void shareableChanged();
    void copiedChanged();
    // A finished send to the reminders app, with the sentence to show.
    void remindersSent(const QString& message);

private:
    std::shared_ptr<Database> database() const;
    void setCopied(bool on);

    const MeetingShown& m_shown;
    const MeetingTranslationState& m_translation;
    Services m_services;
    Clock& m_clock;
    bool m_copied = false;
    std::vector<TimerHandle> m_copiedTimers;
};

} // namespace tavrik
