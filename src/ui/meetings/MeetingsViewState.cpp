#include "ui/meetings/MeetingsViewState.h"

#include "common/ByteCountText.h"
#include "common/CountText.h"
#include "common/Clock.h"
#include "ui/meetings/MeetingsText.h"
#include "ui/meetings/MeetingsViewModel.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QUrl>

namespace tavrik {

MeetingsViewState::MeetingsViewState(QObject* parent)
    : QObject(parent)
{
}

MeetingsViewState::~MeetingsViewState() = default;

void MeetingsViewState::setClock(Clock* clock)
{
    m_clock = clock;
    m_meetingList.setNow(now());
}

void MeetingsViewState::setCalendar(const Calendar& calendar, const QLocale& locale)
{
    m_locale = locale;
    m_meetingList.setCalendar(calendar, locale);
    m_lines.setLocale(locale);
    emit pageChanged();
}

QDateTime MeetingsViewState::now() const
{
    return (m_clock ? *m_clock : Clock::system()).now();
}

void MeetingsViewState::setModel(MeetingsViewModel* model)
{
    if (model == m_model)
        return;
    for (const QMetaObject::Connection& connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    m_model = model;
    m_share.setModel(model);
    m_rename.setModel(model);
    m_shownID.reset();
    m_shownAudioPath.reset();
    m_pageSeen = false;
    if (model) {
        using M = MeetingsViewModel;
        auto on = [this](auto* sender, auto signal, auto slot) { m_connections << connect(sender, signal, this, slot); };
        on(model, &M::meetingsChanged, &MeetingsViewState::meetingsChanged);
        on(model, &M::selectedChanged, &MeetingsViewState::selectionChanged);
        on(model, &M::transcriptChanged, &MeetingsViewState::transcriptChanged);
        on(model, &M::recorderChanged, &MeetingsViewState::recorderChanged);
        using T = MeetingTranslationState;
        MeetingTranslationState* translation = model->translation();
        on(translation, &T::translationsChanged, &MeetingsViewState::translationsChanged);
        on(translation, &T::liveTranslationsChanged, &MeetingsViewState::translationsChanged);
        for (auto signal : {&T::languageChanged, &T::translatingChanged, &T::engineChanged})
            on(translation, signal, &MeetingsViewState::pageChanged);
        on(model->exports(), &MeetingExportState::shareableChanged, &MeetingsViewState::pageChanged);
        on(model->summary(), &MeetingSummaryState::summarizingChanged, &MeetingsViewState::pageChanged);
        on(model->summary(), &MeetingSummaryState::modelChanged, &MeetingsViewState::pageChanged);
        on(model->summary(), &MeetingSummaryState::modelChanged, &MeetingsViewState::controlsChanged);
        using R = MeetingRecorderState;
        on(model->recorder(), &R::settingsChanged, &MeetingsViewState::pageChanged);
        for (auto signal : {&R::liveChanged, &R::screenChanged})
            on(model->recorder(), signal, &MeetingsViewState::controlsChanged);
        using P = MeetingPlayerState;
        MeetingPlayerState* player = model->player();
        for (auto signal : {&P::changed, &P::timeChanged, &P::playingLineChanged})
            on(player, signal, &MeetingsViewState::audioChanged);
        on(player, &P::playingLineChanged, [this, player] {
            const qint64 id = player->playingLineID();
            m_lines.setPlayingLine(id >= 0 ? std::optional<std::int64_t>(id) : std::nullopt);
        });
        on(model->exports(), &MeetingExportState::remindersSent, [this](const QString& message) {
            m_remindersMessage = message;
            emit viewStateChanged();
        });
        m_segmentsStored = model->recorder()->segmentsStored();
    }
    meetingsChanged();
    selectionChanged();
    recorderChanged();
    emit modelChanged();
    emit controlsChanged();
    emit audioChanged();
}

// ---- Following the model ----------------------------------------------------

void MeetingsViewState::meetingsChanged()
{
    m_meetingList.setMeetings(m_model ? m_model->meetings() : QList<MeetingRecord>{}, now());
    emit pageChanged();
}

const MeetingRecord* MeetingsViewState::shown() const
{
    return m_model && m_model->selected() ? &*m_model->selected() : nullptr;
}

void MeetingsViewState::selectionChanged()
{
    const MeetingRecord* meeting = shown();
    m_meetingList.setSelectedID(meeting ? meeting->id : std::nullopt);
    transcriptChanged();
    if (!meeting) {
        // The page is gone; the next one that comes on screen asks afresh.
        m_pageSeen = false;
        m_shownID.reset();
        m_shownAudioPath.reset();
        emit pageChanged();
        return;
    }
    const bool idChanged = meeting->id != m_shownID;
    const bool audioChanged = meeting->audioPath != m_shownAudioPath;
    m_shownID = meeting->id;
    m_shownAudioPath = meeting->audioPath;
    if (m_pageSeen && (idChanged || audioChanged))
        m_model->player()->load();
    if (m_pageSeen && idChanged)
        m_share.loadMeetingLink();
    emit pageChanged();
}

void MeetingsViewState::transcriptChanged()
{
    const MeetingRecord* meeting = shown();
    m_lines.setLines(m_model ? m_model->transcript() : QList<TranscriptSegment>{},
                     meeting ? meeting->speakerNameMap() : QMap<QString, QString>{});
    translationsChanged();
    emit pageChanged();
}

void MeetingsViewState::translationsChanged()
{
    if (!m_model)
        return;
    m_lines.setTranslations(m_model->translation()->translations(), m_model->translation()->liveTranslations());
}

void MeetingsViewState::recorderChanged()
{
    if (!m_model)
        return;
    const qint64 recording = m_model->recorder()->recordingMeetingID();
    m_meetingList.setRecordingID(recording >= 0 ? std::optional<std::int64_t>(recording) : std::nullopt);
    const int stored = m_model->recorder()->segmentsStored();
    if (stored != m_segmentsStored) {
        m_segmentsStored = stored;
        // A running meeting's length grows with it.
        m_meetingList.setNow(now());
        // Only the meeting being recorded gets fresh lines.
        const MeetingRecord* meeting = shown();
        if (m_pageSeen && meeting && meeting->id && m_model->recorder()->recorderStatus() == MeetingRecorderState::RecorderRecording
            && recording == *meeting->id)
            m_model->refreshTranscript();
    }
    emit controlsChanged();
    emit pageChanged();
}

void MeetingsViewState::pageShown()
{
    if (!m_model || !shown())
        return;
    m_pageSeen = true;
    m_model->player()->load();
    m_share.loadMeetingLink();
}

// ---- Actions ----------------------------------------------------------------

void MeetingsViewState::selectRow(int row)
{
    if (const MeetingRecord* meeting = m_meetingList.meeting(row); meeting && m_model)
        m_model->select(*meeting);
}

void MeetingsViewState::seekRow(int row)
{
    if (const TranscriptSegment* line = m_lines.line(row); line && m_model)
        m_model->player()->seek(*line);
}

void MeetingsViewState::sendToReminders(const QStringList& items)
{
    if (m_model)
        m_model->exports()->sendToReminders(items);
}

void MeetingsViewState::stopMeeting()
{
    if (m_model)
        m_model->recorder()->stopMeeting();
}

void MeetingsViewState::saveMarkdownAs()
{
    if (!m_model || !shown())
        return;
    // File names cannot hold a slash; the rest the dialog lets the user fix.
    const QString suggested = pageTitle().replace(u'/', u'-') + QStringLiteral(".md");
    QString path;
    if (m_chooseFile)
        path = m_chooseFile(suggested);
    else if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        path = QFileDialog::getSaveFileName(nullptr, QStringLiteral("Save as Markdown"), QDir::home().filePath(suggested),
                                            QStringLiteral("Markdown (*.md)"));
    if (!path.isEmpty())
        m_model->exports()->saveMarkdown(QUrl::fromLocalFile(path));
}

QString MeetingsViewState::languageName(const QString& code) const
{
    return meetingsview::languageName(code, m_locale);
}

// ---- What the page draws ----------------------------------------------------

QString MeetingsViewState::emptyListText() const
{
    return QStringLiteral("Meetings you record or import appear here.");
}

bool MeetingsViewState::hasMeetings() const
{
    return m_model && !m_model->meetings().isEmpty();
}

QString MeetingsViewState::noMeetingsMessage() const
{
    return QStringLiteral("Press Record meeting when a call starts; Tavrik writes down what is said, on this computer only.")
        + (m_model && m_model->recorder()->keepMeetingAudio() ? QStringLiteral(" Audio is kept encrypted so you can replay it.")
                                                              : QStringLiteral(" Audio is not kept."));
}

QString MeetingsViewState::pageTitle() const
{
    const MeetingRecord* meeting = shown();
    return meeting ? meetingsview::displayTitle(*meeting) : QString();
}

QString MeetingsViewState::pageSubtitle() const
{
    const MeetingRecord* meeting = shown();
    return meeting ? meetingsview::pageSubtitle(*meeting, now(), m_model->summary()->engineText(), m_locale) : QString();
}

bool MeetingsViewState::hasAudio() const
{
    const MeetingRecord* meeting = shown();
    return meeting && meeting->audioPath.has_value();
}

bool MeetingsViewState::showsAudioCard() const
{
    // The meeting being recorded has no playable audio until it is sealed.
    return hasAudio() && !m_model->selectedIsRecording();
}

bool MeetingsViewState::canSummarize() const
{
    return m_model && shown() && !m_model->summary()->summarizing() && !m_model->transcript().isEmpty();
}

QString MeetingsViewState::summarizeLabel() const
{
    if (m_model && m_model->summary()->summarizing())
        return QStringLiteral("Summarizing\u2026");
    return hasSummary() ? QStringLiteral("Summarize again") : QStringLiteral("Summarize");
}

bool MeetingsViewState::canTranslate() const
{
    return m_model && !m_model->transcript().isEmpty() && m_model->summary()->modelAvailable() && !m_model->translation()->translating();
}

QString MeetingsViewState::translateHelp() const
{
    if (m_model && m_model->summary()->modelAvailable())
        return QStringLiteral("Translate the transcript with ") + m_model->summary()->modelDisplayName();
    return QStringLiteral("Choose a model in Settings → Models to translate");
}

bool MeetingsViewState::canShare() const
{
    return m_model && shown() && !m_model->exports()->nothingToShare();
}

bool MeetingsViewState::canDelete() const
{
    return m_model && shown() && m_model->canDelete();
}

bool MeetingsViewState::hasSummary() const
{
    const MeetingRecord* meeting = shown();
    return meeting && meeting->summary.has_value();
}

QString MeetingsViewState::summary() const
{
    const MeetingRecord* meeting = shown();
    return meeting ? meeting->summary.value_or(QString()) : QString();
}

QStringList MeetingsViewState::decisions() const
{
    const MeetingRecord* meeting = shown();
    return meeting ? meetingsview::listItems(meeting->decisions) : QStringList{};
}

QStringList MeetingsViewState::actionItems() const
{
    const MeetingRecord* meeting = shown();
    return meeting ? meetingsview::listItems(meeting->actionItems) : QStringList{};
}

bool MeetingsViewState::hasDecisions() const
{
    // A text of line feeds alone still shows its heading.
    const MeetingRecord* meeting = shown();
    return meeting && meeting->decisions && !meeting->decisions->isEmpty();
}

bool MeetingsViewState::hasActionItems() const
{
    const MeetingRecord* meeting = shown();
    return meeting && meeting->actionItems && !meeting->actionItems->isEmpty();
}

QString MeetingsViewState::notes() const
{
    const MeetingRecord* meeting = shown();
    return meeting ? meeting->userNotes.value_or(QString()) : QString();
}

QString MeetingsViewState::translationNotice() const
{
    if (!m_model || !m_model->translation()->hasLanguage())
        return {};
    const bool system = m_model->translation()->engine() == MeetingTranslationState::SystemEngine;
    const QString engine = system ? QStringLiteral("the system's translation on this computer") : m_model->summary()->modelDisplayName();
    return meetingsview::translationNotice(m_model->translation()->languageText(), engine, m_locale);
}

QString MeetingsViewState::emptyTranscriptText() const
{
    if (!m_model || !shown() || !m_model->transcript().isEmpty())
        return {};
    return m_model->recorder()->isMeetingRecording() ? kListening : kNoTranscript;
}

QString MeetingsViewState::diagnostics() const
{
    const MeetingRecord* meeting = shown();
    if (!meeting || !meeting->id || !m_model->transcript().isEmpty() || m_model->recorder()->isMeetingRecording())
        return {};
    return m_model->diagnosticsText(*meeting->id);
}

QString MeetingsViewState::audioSize() const
{
    const MeetingRecord* meeting = shown();
    if (!meeting || !meeting->audioBytes)
        return {};
    return byteCountText(*meeting->audioBytes, m_locale);
}

QString MeetingsViewState::audioStatus() const
{
    if (!m_model)
        return {};
    if (m_model->player()->loading())
        return QStringLiteral("Unlocking audio\u2026");
    if (!m_model->player()->error().isEmpty())
        return m_model->player()->error();
    const std::optional<TranscriptSegment> line = m_model->player()->playingLine();
    if (!line)
        return QStringLiteral("Press play; the spoken line is highlighted. Double-click a transcript line to jump there.");
    return m_model->speakerName(line->speaker) + QStringLiteral(": ") + line->text;
}

QString MeetingsViewState::positionText() const
{
    return meetingsview::playbackClockText(m_model ? m_model->player()->time() : 0);
}

QString MeetingsViewState::lengthText() const
{
    return meetingsview::playbackClockText(m_model ? m_model->player()->duration() : 0);
}

MeetingsViewState::MeetingControl MeetingsViewState::meetingControl() const
{
    if (!m_model || m_model->recorder()->audioMemoryActive())
        return Record;
    if (m_model->recorder()->stopping())
        return Saving;
    switch (m_model->recorder()->recorderStatus()) {
    case MeetingRecorderState::RecorderStarting:
        return Starting;
    case MeetingRecorderState::RecorderRecording:
        return Stop;
    case MeetingRecorderState::RecorderIdle:
    case MeetingRecorderState::RecorderFailed:
        break;
    }
    return Record;
}

QString MeetingsViewState::linesStoredText() const
{
    return QStringLiteral("\u00B7 ") + countText(m_model ? m_model->recorder()->segmentsStored() : 0, QStringLiteral("line"), QStringLiteral("lines"));
}

QString MeetingsViewState::screenRecordingText() const
{
    const QString phase = m_model ? m_model->recorder()->screenPhase() : QString();
    if (phase == u"countdown" || phase == u"recording" || phase == u"finishing")
        return QStringLiteral("Stop screen recording");
    return QStringLiteral("Record screen\u2026");
}

QString MeetingsViewState::screenRecordingHelp() const
{
    const QString shortcut = m_model ? m_model->recorder()->recordScreenShortcut() : QString();
    return QStringLiteral("Record the screen, a window or an area, with your voice; save it or share a link (")
        + (shortcut.isEmpty() ? QStringLiteral("Not set") : shortcut) + QStringLiteral(")");
}

QString MeetingsViewState::liveTranslationLabel() const
{
    const QString code = m_model ? m_model->recorder()->liveLanguage() : QString();
    return QStringLiteral("Live translation: ") + (code.isEmpty() ? QStringLiteral("Off") : languageName(code));
}

QString MeetingsViewState::liveTranslationHelp() const
{
    if (m_model && m_model->summary()->modelAvailable())
        return QStringLiteral("Translate new lines while a meeting is recorded, with ") + m_model->summary()->modelDisplayName();
    return QStringLiteral("Choose a model in Settings → Models first");
}

} // namespace tavrik
