#include "ui/meetings/MeetingExportState.h"

#include "capture/ClipboardWatcher.h"
#include "common/CountText.h"
#include "common/DateText.h"
#include "common/MainThread.h"
#include "database/Database.h"
#include "database/RecordingRecord.h"
#include "database/RecordingStore.h"
#include "platform/clipboard/ClipboardWriter.h"
#include "ui/meetings/MeetingTranslationState.h"
#include "ui/meetings/MeetingsText.h"

#include <QLocale>
#include <QMimeData>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <exception>

namespace tavrik {
namespace {

// The locale's short date pattern with a full year and two-digit months and days.
QString numericDate(const QDate& date, const QLocale& locale)
{
    QString pattern = locale.dateFormat(QLocale::ShortFormat);
    pattern.replace(QRegularExpression(QStringLiteral("y+")), QStringLiteral("yyyy"));
    pattern.replace(QRegularExpression(QStringLiteral("M+")), QStringLiteral("MM"));
    pattern.replace(QRegularExpression(QStringLiteral("d+")), QStringLiteral("dd"));
    return locale.toString(date, pattern);
}

// "Mar 4, 2025, 9:41 AM": the form every screen gives a moment.
QString abbreviatedDateTime(const QDateTime& moment, const QLocale& locale)
{
    return abbreviatedDateTimeText(moment, locale, QTimeZone::systemTimeZone());
}

void writeOwnText(ClipboardWriter* clipboard, const QString& text)
{
    if (!clipboard)
        return;
    auto data = std::make_unique<QMimeData>();
    data->setText(text);
    // Our own copies are not taken back in as something the user copied.
    data->setData(ClipboardWatcher::kOwnContentType, QByteArray());
    clipboard->write(std::move(data));
}

// A link kept on this computer; a store that cannot keep it loses only the
// way back to the page, which stays in the library.
void keepLink(const std::shared_ptr<Database>& db, const SharedLinkRecord& link)
{
    if (!db)
        return;
    try {
        db->recordings().saveSharedLink(link);
    } catch (const std::exception&) {
        // Dropped on purpose: the page exists, and the sheet shows it until
        // the view is rebuilt.
    }
}

const QString kNothingToShare = QStringLiteral("This meeting has nothing to share yet.");
const QString kRemindersRefused =
    QStringLiteral("The reminders could not be added to your task list.");

} // namespace

MeetingExportState::MeetingExportState(const MeetingShown& shown, const MeetingTranslationState& translation, Services services,
                                       QObject* parent)
    : QObject(parent)
    , m_shown(shown)
    , m_translation(translation)
    , m_services(std::move(services))
    , m_clock(m_services.clock ? *m_services.clock : Clock::system())
{
}

MeetingExportState::~MeetingExportState() = default;

std::shared_ptr<Database> MeetingExportState::database() const
{
    return m_services.database ? m_services.database() : nullptr;
}

bool MeetingExportState::nothingToShare() const
{
    return m_shown.lines.isEmpty() && !(m_shown.meeting && m_shown.meeting->summary);
}

QStringList MeetingExportState::listItems(const std::optional<QString>& text)
{
    static const QString trimmed = QStringLiteral("-\u2022*\u2610 \t");
    QStringList items;
    for (const QString& piece : text.value_or(QString()).split(u'\n', Qt::SkipEmptyParts)) {
        qsizetype begin = 0;
        qsizetype end = piece.size();
        while (begin < end && trimmed.contains(piece[begin]))
            ++begin;
        while (end > begin && trimmed.contains(piece[end - 1]))
            --end;
        if (end > begin)
            items.append(piece.mid(begin, end - begin));
    }
    return items;
}

std::optional<MeetingExportState::MeetingContent> MeetingExportState::shareContent(bool includeTranscript) const
{
    if (!m_shown.meeting)
        return std::nullopt;
    const MeetingRecord& meeting = *m_shown.meeting;
    MeetingContent content;
    content.startedAt = meeting.startedAt.toUTC().toString(Qt::ISODate);
    const QDateTime end = meeting.endedAt.value_or(meeting.startedAt);
    content.durationMinutes = std::llround(double(meeting.startedAt.msecsTo(end)) / 1000.0 / 60.0);
    content.summary = meeting.summary;
    content.decisions = listItems(meeting.decisions);
    content.actionItems = listItems(meeting.actionItems);
    content.notes = meeting.userNotes;
    if (includeTranscript) {
        const QMap<QString, QString> names = meeting.speakerNameMap();
        const QLocale locale;
        QList<MeetingContent::Line> lines;
        for (const TranscriptSegment& line : m_shown.lines)
            lines.append({locale.toString(line.at.toLocalTime().time(), QLocale::ShortFormat),
                          MeetingRecord::speakerDisplayName(line.speaker, names), line.text});
        content.transcript = lines;
    }
    return content;
}

QString MeetingExportState::pdfName() const
{
    if (!m_shown.meeting)
        return {};
    return meetingsview::displayTitle(*m_shown.meeting) + u' ' + numericDate(m_shown.meeting->startedAt.toLocalTime().date(), QLocale());
}

void MeetingExportState::exportPDF(const QString& destination)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (!m_shown.meeting || !m_services.exportPDF)
        return;
    // A meeting translated only in the live side panel exports with those.
    QHash<std::int64_t, QString> translations = m_translation.translations();
    if (translations.isEmpty())
        translations = m_translation.liveTranslations();
    m_services.exportPDF(*m_shown.meeting, m_shown.lines, translations, pdfName(),
                         destination.isEmpty() ? std::nullopt : std::optional<QString>(destination));
}

QString MeetingExportState::markdownNote() const
{
    if (!m_shown.meeting || !m_services.markdownNote)
        return {};
    return m_services.markdownNote(*m_shown.meeting, m_shown.lines);
}

void MeetingExportState::copyMarkdown()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const QString note = markdownNote();
    if (!note.isEmpty())
        writeOwnText(m_services.clipboard.get(), note);
}

bool MeetingExportState::saveMarkdown(const QUrl& file)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const QString note = markdownNote();
    if (note.isEmpty() || !file.isLocalFile())
        return false;
    QSaveFile out(file.toLocalFile());
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    out.write(note.toUtf8());
    return out.commit();
}

QString MeetingExportState::summaryText() const
{
    if (!m_shown.meeting)
        return {};
    const MeetingRecord& meeting = *m_shown.meeting;
    QString text = meetingsview::displayTitle(meeting);
    text += u'\n' + abbreviatedDateTime(meeting.startedAt, QLocale()) + QStringLiteral("\n\n");
    if (meeting.summary)
        text += *meeting.summary + u'\n';
    if (meeting.decisions && !meeting.decisions->isEmpty())
        text += QStringLiteral("\nDecisions:\n") + *meeting.decisions + u'\n';
    if (meeting.actionItems && !meeting.actionItems->isEmpty())
        text += QStringLiteral("\nAction items:\n") + *meeting.actionItems + u'\n';
    return text;
}

void MeetingExportState::setCopied(bool on)
{
    if (on == m_copied)
        return;
    m_copied = on;
    emit copiedChanged();
}

void MeetingExportState::copySummary()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (!m_shown.meeting)
        return;
    writeOwnText(m_services.clipboard.get(), summaryText());
    setCopied(true);
    resetCopied();
}

void MeetingExportState::resetCopied()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    // Each copy starts its own pause; the first to end clears the flag.
    m_copiedTimers.erase(
        std::remove_if(m_copiedTimers.begin(), m_copiedTimers.end(), [](const TimerHandle& timer) { return !timer.isActive(); }),
        m_copiedTimers.end());
    m_copiedTimers.push_back(
        m_clock.schedule(kCopiedFor, [this, self = QPointer(this)] { runOnMain(self, [this] { setCopied(false); }); }));
}

QString MeetingExportState::reminderNote() const
{
    if (!m_shown.meeting)
        return {};
    return QStringLiteral("From Tavrik \u00B7 ") + meetingsview::displayTitle(*m_shown.meeting) + QStringLiteral(" \u00B7 ")
        + abbreviatedDateTime(m_shown.meeting->startedAt, QLocale());
}

void MeetingExportState::sendToReminders(const QStringList& items)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (!m_shown.meeting || !m_services.addToReminders)
        return;
    m_services.addToReminders(items, reminderNote(), [self = QPointer<MeetingExportState>(this)](RemindersOutcome outcome) {
        runOnMain(self, [self, outcome = std::move(outcome)] {
            QString message;
            if (outcome.added)
                message = countText(*outcome.added, QStringLiteral("reminder"), QStringLiteral("reminders")) + QStringLiteral(" added to your task list");
            else
                message = outcome.message.value_or(kRemindersRefused);
            emit self->remindersSent(message);
        });
    });
}

// ---- Shared pages ---------------------------------------------------------------

QVariantMap MeetingExportState::meetingLink() const
{
    TAVRIK_ASSERT_MAIN_THREAD();
    std::shared_ptr<Database> db = database();
    const std::optional<std::int64_t> id = m_shown.id();
    if (!db || !id)
        return {};
    try {
        if (const std::optional<SharedLinkRecord> link = db->recordings().latestSharedLink(*id))
            return linkMap(*link);
    } catch (const std::exception&) {
        // No link is shown; the page can be made again.
    }
    return {};
}

QVariantMap MeetingExportState::linkMap(const SharedLinkRecord& link)
{
    return {
        {QStringLiteral("slug"), link.slug},
        {QStringLiteral("url"), link.url},
        {QStringLiteral("title"), link.title},
        {QStringLiteral("meetingID"), link.meetingID ? QVariant(qint64(*link.meetingID)) : QVariant()},
        {QStringLiteral("createdAt"), link.createdAt},
    };
}

SharedLinkRecord MeetingExportState::pageCreated(const share::Created& created, const QString& title, std::optional<std::int64_t> meetingID)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    SharedLinkRecord link;
    link.slug = created.slug;
    link.kind = SharedLinkRecord::Kind::meeting;
    link.title = title;
    link.url = created.url;
    link.meetingID = meetingID;
    link.createdAt = m_clock.now();
    keepLink(database(), link);
    return link;
}

void MeetingExportState::removeMeetingLink(const QString& slug)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    std::shared_ptr<Database> db = database();
    if (slug.isEmpty() || !db)
        return;
    try {
        db->recordings().deleteSharedLink(slug);
    } catch (const std::exception&) {
        // The link stays listed; removing it again is harmless.
    }
}

void MeetingExportState::uploadMeetingPage(bool includeTranscript, const QString& title,
                                           std::function<void(ShareResult<share::Created>)> done)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const std::optional<MeetingContent> content = shareContent(includeTranscript);
    if (!content || !m_services.createMeetingPage) {
        // Answered later, as the service would, so the panel sees one order.
        runOnMain([done = std::move(done)] {
            ShareResult<share::Created> result;
            result.failure.message = kNothingToShare;
            done(std::move(result));
        });
        return;
    }
    m_services.createMeetingPage(title, *content, std::move(done));
}

} // namespace tavrik
