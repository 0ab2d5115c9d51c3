#pragma once

#include "common/Calendar.h"
#include "ui/meetings/MeetingListModel.h"
#include "ui/meetings/MeetingShareState.h"
#include "ui/meetings/SpeakerRenameState.h"
#include "ui/meetings/TranscriptLinesModel.h"

#include <QDateTime>
#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>
#include <optional>

namespace tavrik {

class Clock;
class MeetingsViewModel;

// What one place that shows the meetings view keeps of its own (the meetings
// window and the home window's section each have one over the shared model):
// the delete confirmations, the share sheet and its link, the reminders
// message and the speaker naming sheet. It also turns the model into what the
// views draw: the two lists, the page's enabling rules and sentences, and the
// moments the page asks the model for its audio or fresh lines.
//
// Main thread.
class MeetingsViewState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(MeetingsViewModel* model READ model WRITE setModel NOTIFY modelChanged)
    Q_PROPERTY(MeetingListModel* meetingList READ meetingList CONSTANT)
    Q_PROPERTY(TranscriptLinesModel* lines READ lines CONSTANT)

    // ---- View state ----
    Q_PROPERTY(bool confirmDeleteAudio MEMBER m_confirmDeleteAudio NOTIFY viewStateChanged)
    Q_PROPERTY(bool confirmDeleteMeeting MEMBER m_confirmDeleteMeeting NOTIFY viewStateChanged)
    Q_PROPERTY(QString remindersMessage READ remindersMessage NOTIFY viewStateChanged) // "": none yet
    // The share sheet and the page link; the speaker naming sheet.
    Q_PROPERTY(MeetingShareState* share READ share CONSTANT)
    Q_PROPERTY(SpeakerRenameState* rename READ rename CONSTANT)

    // ---- What the page draws, from the model ----
    Q_PROPERTY(QString emptyListText READ emptyListText CONSTANT)
    Q_PROPERTY(bool hasMeetings READ hasMeetings NOTIFY pageChanged)
    Q_PROPERTY(QString noMeetingsMessage READ noMeetingsMessage NOTIFY pageChanged)
    Q_PROPERTY(QString pageTitle READ pageTitle NOTIFY pageChanged)
    Q_PROPERTY(QString pageSubtitle READ pageSubtitle NOTIFY pageChanged)
    Q_PROPERTY(bool hasAudio READ hasAudio NOTIFY pageChanged)
    Q_PROPERTY(bool showsAudioCard READ showsAudioCard NOTIFY pageChanged)
    Q_PROPERTY(bool canSummarize READ canSummarize NOTIFY pageChanged)
    Q_PROPERTY(QString summarizeLabel READ summarizeLabel NOTIFY pageChanged)
    Q_PROPERTY(bool canTranslate READ canTranslate NOTIFY pageChanged)
    Q_PROPERTY(QString translateHelp READ translateHelp NOTIFY pageChanged)
    Q_PROPERTY(bool canCopy READ canCopy NOTIFY pageChanged)
    Q_PROPERTY(bool canShare READ canShare NOTIFY pageChanged)
    Q_PROPERTY(bool canDelete READ canDelete NOTIFY pageChanged)
    Q_PROPERTY(bool hasSummary READ hasSummary NOTIFY pageChanged)
    Q_PROPERTY(QString summary READ summary NOTIFY pageChanged)
    Q_PROPERTY(QStringList decisions READ decisions NOTIFY pageChanged)
    Q_PROPERTY(QStringList actionItems READ actionItems NOTIFY pageChanged)
    Q_PROPERTY(bool hasDecisions READ hasDecisions NOTIFY pageChanged)
    Q_PROPERTY(bool hasActionItems READ hasActionItems NOTIFY pageChanged)
    Q_PROPERTY(QString notes READ notes NOTIFY pageChanged) // "": no notes block
    Q_PROPERTY(QString translationNotice READ translationNotice NOTIFY pageChanged) // "": none
    Q_PROPERTY(QString emptyTranscriptText READ emptyTranscriptText NOTIFY pageChanged) // "": lines shown
    Q_PROPERTY(QString diagnostics READ diagnostics NOTIFY pageChanged) // "": no card
    Q_PROPERTY(QString audioSize READ audioSize NOTIFY pageChanged) // "": no size
    Q_PROPERTY(QString audioStatus READ audioStatus NOTIFY audioChanged)
    Q_PROPERTY(QString positionText READ positionText NOTIFY audioChanged)
    Q_PROPERTY(QString lengthText READ lengthText NOTIFY audioChanged)

    // ---- Header and list pane ----
    Q_PROPERTY(MeetingControl meetingControl READ meetingControl NOTIFY controlsChanged)
    Q_PROPERTY(QString linesStoredText READ linesStoredText NOTIFY controlsChanged)
    Q_PROPERTY(QString screenRecordingText READ screenRecordingText NOTIFY controlsChanged)
    Q_PROPERTY(QString screenRecordingHelp READ screenRecordingHelp NOTIFY controlsChanged)
    Q_PROPERTY(QString liveTranslationLabel READ liveTranslationLabel NOTIFY controlsChanged)
    Q_PROPERTY(QString liveTranslationHelp READ liveTranslationHelp NOTIFY controlsChanged)

public:
    // The header's one meeting button: record, a busy label, or Stop.
    enum MeetingControl { Record, Saving, Starting, Stop };
    Q_ENUM(MeetingControl)

    static inline const QString kNoTranscript = QStringLiteral("Nothing was transcribed.");
    static inline const QString kListening = QStringLiteral("Listening\u2026 lines appear as they are recognized.");

    explicit MeetingsViewState(QObject* parent = nullptr);
    ~MeetingsViewState() override;

    MeetingsViewModel* model() const { return m_model; }
    void setModel(MeetingsViewModel* model);
    MeetingListModel* meetingList() { return &m_meetingList; }
    TranscriptLinesModel* lines() { return &m_lines; }
    MeetingShareState* share() { return &m_share; }
    SpeakerRenameState* rename() { return &m_rename; }

    // Tests pin the day, the zone and the locale.
    void setClock(Clock* clock);
    void setCalendar(const Calendar& calendar, const QLocale& locale);
    // Where "Save as Markdown…" asks for a file (a save dialog by default);
    // an empty answer saves nothing.
    using FileChooser = std::function<QString(const QString& suggestedName)>;
    void setFileChooser(FileChooser chooser) { m_chooseFile = std::move(chooser); }

    QString remindersMessage() const { return m_remindersMessage; }

    QString emptyListText() const;
    bool hasMeetings() const;
    QString noMeetingsMessage() const;
    QString pageTitle() const;
    QString pageSubtitle() const;
    bool hasAudio() const;
    bool showsAudioCard() const;
    bool canSummarize() const;
    QString summarizeLabel() const;
    bool canTranslate() const;
    QString translateHelp() const;
    bool canCopy() const { return hasSummary(); }
    bool canShare() const;
    bool canDelete() const;
    bool hasSummary() const;
    QString summary() const;
    QStringList decisions() const;
    QStringList actionItems() const;
    bool hasDecisions() const;
    bool hasActionItems() const;
    QString notes() const;
    QString translationNotice() const;
    QString emptyTranscriptText() const;
    QString diagnostics() const;
    QString audioSize() const;
    QString audioStatus() const;
    QString positionText() const;
    QString lengthText() const;
    MeetingControl meetingControl() const;
    QString linesStoredText() const;
    QString screenRecordingText() const;
    QString screenRecordingHelp() const;
    QString liveTranslationLabel() const;
    QString liveTranslationHelp() const;

    // The page came on screen: its audio is asked for.
    Q_INVOKABLE void pageShown();
    Q_INVOKABLE void selectRow(int row);
    Q_INVOKABLE void seekRow(int row);
    // A click on a line's speaker: opens the naming sheet, never for "you".
    Q_INVOKABLE void beginRenaming(int row) { m_rename.beginRenaming(row); }
    Q_INVOKABLE void sendToReminders(const QStringList& items);
    Q_INVOKABLE void stopMeeting();
    // Asks where to save the meeting as Markdown, then saves it there.
    Q_INVOKABLE void saveMarkdownAs();
    Q_INVOKABLE QString languageName(const QString& code) const;

signals:
    void modelChanged();
    void viewStateChanged();
    void pageChanged();
    void audioChanged();
    void controlsChanged();

private:
    QDateTime now() const;
    const MeetingRecord* shown() const;
    void meetingsChanged();
    void selectionChanged();
    void transcriptChanged();
    void translationsChanged();
    void recorderChanged();

    QPointer<MeetingsViewModel> m_model;
    QList<QMetaObject::Connection> m_connections;
    Clock* m_clock = nullptr;
    FileChooser m_chooseFile;
    QLocale m_locale;
    MeetingListModel m_meetingList;
    TranscriptLinesModel m_lines;
    MeetingShareState m_share;
    SpeakerRenameState m_rename{m_lines};

    bool m_confirmDeleteAudio = false;
    bool m_confirmDeleteMeeting = false;
    QString m_remindersMessage;

    // What the page last saw, so a change (not the first value) reloads audio.
    std::optional<std::int64_t> m_shownID;
    std::optional<QString> m_shownAudioPath;
    bool m_pageSeen = false;
    int m_segmentsStored = 0;
};

} // namespace tavrik
