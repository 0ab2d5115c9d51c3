#include "ui/meetings/MeetingsViewModel.h"

#include "capture/ClipboardWatcher.h"
#include "common/Log.h"
#include "common/MainThread.h"
#include "database/Database.h"
#include "database/MeetingStore.h"
#include "database/RecordingRecord.h"
#include "database/RecordingStore.h"
#include "meetings/audio/MeetingAudioPlayer.h"
#include "meetings/audio/SealedMeetingAudioPlayer.h"
#include "models/LocalModel.h"
#include "models/ModelBackend.h"
#include "platform/clipboard/ClipboardWriter.h"
#include "platform/language/LanguageRecognizer.h"
#include "platform/translation/SystemTranslation.h"
#include "speech/speakers/VoiceProfile.h"
#include "speech/translate/LanguageText.h"
#include "speech/translate/LiveTranslator.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QMimeData>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUrl>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <exception>

namespace tavrik {

namespace {

QString displayTitle(const MeetingRecord& meeting)
{
    return meeting.title.isEmpty() ? QStringLiteral("Meeting") : meeting.title;
}

QVariant optionalText(const std::optional<QString>& text)
{
    return text ? QVariant(*text) : QVariant();
}

QVariantMap meetingMap(const MeetingRecord& meeting)
{
    QVariantMap names;
    const QMap<QString, QString> chosen = meeting.speakerNameMap();
    for (auto it = chosen.cbegin(); it != chosen.cend(); ++it)
        names.insert(it.key(), it.value());
    return {
        {QStringLiteral("id"), meeting.id ? QVariant(qint64(*meeting.id)) : QVariant()},
        {QStringLiteral("startedAt"), meeting.startedAt},
        {QStringLiteral("endedAt"), meeting.endedAt ? QVariant(*meeting.endedAt) : QVariant()},
        {QStringLiteral("title"), meeting.title},
        {QStringLiteral("displayTitle"), displayTitle(meeting)},
        {QStringLiteral("language"), meeting.language},
        {QStringLiteral("summary"), optionalText(meeting.summary)},
        {QStringLiteral("hasSummary"), meeting.summary.has_value()},
        {QStringLiteral("decisions"), optionalText(meeting.decisions)},
        {QStringLiteral("actionItems"), optionalText(meeting.actionItems)},
        {QStringLiteral("audioPath"), optionalText(meeting.audioPath)},
        {QStringLiteral("hasAudio"), meeting.audioPath.has_value()},
        {QStringLiteral("audioBytes"), meeting.audioBytes ? QVariant(qint64(*meeting.audioBytes)) : QVariant()},
        {QStringLiteral("userNotes"), optionalText(meeting.userNotes)},
        {QStringLiteral("template"), optionalText(meeting.template_)},
        {QStringLiteral("speakerNames"), names},
    };
}

QVariantMap lineMap(const TranscriptSegment& line)
{
    return {
        {QStringLiteral("id"), line.id ? QVariant(qint64(*line.id)) : QVariant()},
        {QStringLiteral("meetingID"), qint64(line.meetingID)},
        {QStringLiteral("at"), line.at},
        {QStringLiteral("endAt"), line.endAt},
        {QStringLiteral("speaker"), line.speaker},
        {QStringLiteral("text"), line.text},
    };
}

QVariantMap linkMap(const SharedLinkRecord& link)
{
    return {
        {QStringLiteral("slug"), link.slug},
        {QStringLiteral("url"), link.url},
        {QStringLiteral("title"), link.title},
        {QStringLiteral("meetingID"), link.meetingID ? QVariant(qint64(*link.meetingID)) : QVariant()},
        {QStringLiteral("createdAt"), link.createdAt},
    };
}

QVariantMap idMap(const QHash<std::int64_t, QString>& texts)
{
    QVariantMap map;
    for (auto it = texts.cbegin(); it != texts.cend(); ++it)
        map.insert(QString::number(it.key()), it.value());
    return map;
}

// The locale's short date pattern with a full year and two-digit months and days.
QString numericDate(const QDate& date, const QLocale& locale)
{
    QString pattern = locale.dateFormat(QLocale::ShortFormat);
    pattern.replace(QRegularExpression(QStringLiteral("y+")), QStringLiteral("yyyy"));
    pattern.replace(QRegularExpression(QStringLiteral("M+")), QStringLiteral("MM"));
    pattern.replace(QRegularExpression(QStringLiteral("d+")), QStringLiteral("dd"));
    return locale.toString(date, pattern);
}

// "Mar 4, 2025, 9:41 AM" in the locale's words.
QString abbreviatedDateTime(const QDateTime& moment, const QLocale& locale)
{
    const QDateTime local = moment.toLocalTime();
    return locale.toString(local.date(), QStringLiteral("MMM d, yyyy")) + QStringLiteral(", ")
        + locale.toString(local.time(), QLocale::ShortFormat);
}

struct TemplateText {
    MeetingTemplate value;
    const char* description;
};

constexpr TemplateText kTemplateTexts[] = {
    {MeetingTemplate::general, "What was discussed, decided and who does what."},
    {MeetingTemplate::oneOnOne, "Feedback, concerns, growth and follow-ups."},
    {MeetingTemplate::sales, "Budget, authority, need, timeline, objections, next steps."},
    {MeetingTemplate::standup, "Per person: done, next, blocked."},
    {MeetingTemplate::interview, "The candidate's experience, strengths and concerns."},
    {MeetingTemplate::lecture, "Key ideas, definitions and examples, in order."},
};

const QString kNothingToShare = QStringLiteral("This meeting has nothing to share yet.");
const QString kRemindersRefused =
    QStringLiteral("Reminders access was not granted (System Settings \u2192 Privacy & Security \u2192 Reminders).");

} // namespace

QVariantMap MeetingsViewModel::MeetingContent::toMap() const
{
    QVariantMap map{
        {QStringLiteral("startedAt"), startedAt},           {QStringLiteral("durationMinutes"), durationMinutes},
        {QStringLiteral("summary"), optionalText(summary)}, {QStringLiteral("decisions"), decisions},
        {QStringLiteral("actionItems"), actionItems},       {QStringLiteral("notes"), optionalText(notes)},
    };
    if (transcript) {
        QVariantList lines;
        for (const Line& line : *transcript)
            lines.append(QVariantMap{
                {QStringLiteral("at"), line.at}, {QStringLiteral("speaker"), line.speaker}, {QStringLiteral("text"), line.text}});
        map.insert(QStringLiteral("transcript"), lines);
    }
    return map;
}

struct MeetingsViewModel::TranslationRun {
    QList<std::int64_t> ids;
    QStringList texts;
    QString target;
    std::optional<std::int64_t> meetingID;
    qsizetype start = 0;
};

MeetingsViewModel::MeetingsViewModel(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_clock(m_services.clock ? *m_services.clock : Clock::system())
    , m_player(m_services.player ? m_services.player : std::make_shared<EmptyMeetingAudioPlayer>())
    , m_live(m_services.live)
    , m_recorderState(MeetingRecorderState::Hooks{m_services.recorder, m_services.toggleMeetingRecording, m_services.stopMeetingRecording,
                                                  m_services.importer, m_services.chooseRecording, m_services.keepMeetingAudio,
                                                  m_services.ambientAudio, m_services.setAmbientAudio, m_services.screenPhase,
                                                  m_services.recordScreenShortcut, m_services.toggleScreenRecording, m_services.live})
{
    TAVRIK_ASSERT_MAIN_THREAD();
    Q_ASSERT(m_services.recognizer);
    m_languageCodes = preferredLanguageCodes(*m_services.recognizer);
    connectPlayer();
    if (m_live) {
        connect(m_live, &LiveTranslator::linesChanged, this, &MeetingsViewModel::liveTranslationsChanged);
        connect(m_live, &LiveTranslator::meetingIDChanged, this, &MeetingsViewModel::liveTranslationsChanged);
    }
    // Whether the selection is the one recording follows the recorder.
    connect(&m_recorderState, &MeetingRecorderState::recorderChanged, this, &MeetingsViewModel::recorderChanged);
    refreshModel();
}

MeetingsViewModel::~MeetingsViewModel() = default;

void MeetingsViewModel::connectPlayer()
{
    auto* sealed = dynamic_cast<SealedMeetingAudioPlayer*>(m_player.get());
    if (!sealed)
        return;
    const auto changed = [this] {
        emit playerChanged();
        updatePlayingLine();
    };
    connect(sealed, &SealedMeetingAudioPlayer::meetingIDChanged, this, changed);
    connect(sealed, &SealedMeetingAudioPlayer::isPlayingChanged, this, changed);
    connect(sealed, &SealedMeetingAudioPlayer::durationChanged, this, changed);
    connect(sealed, &SealedMeetingAudioPlayer::loadingChanged, this, changed);
    connect(sealed, &SealedMeetingAudioPlayer::errorChanged, this, changed);
    connect(sealed, &SealedMeetingAudioPlayer::currentTimeChanged, this, [this] {
        emit playerTimeChanged();
        updatePlayingLine();
    });
}

std::shared_ptr<Database> MeetingsViewModel::database() const
{
    return m_services.database ? m_services.database() : nullptr;
}

std::optional<SegmentCipher> MeetingsViewModel::cipher() const
{
    return m_services.cipher ? m_services.cipher() : std::nullopt;
}

void MeetingsViewModel::inBackground(std::function<void()> work) const
{
    runInBackground(m_services.background, std::move(work));
}

void MeetingsViewModel::inModelBackground(std::function<void()> work) const
{
    runInBackground(m_services.modelBackground ? m_services.modelBackground : m_services.background, std::move(work));
}

std::optional<MeetingRecord> MeetingsViewModel::listed(std::int64_t meetingID) const
{
    for (const MeetingRecord& meeting : m_meetings) {
        if (meeting.id == meetingID)
            return meeting;
    }
    return std::nullopt;
}

// ---- Setters ----------------------------------------------------------------

void MeetingsViewModel::setMeetings(const QList<MeetingRecord>& meetings)
{
    if (meetings == m_meetings)
        return;
    m_meetings = meetings;
    emit meetingsChanged();
}

void MeetingsViewModel::setSelected(const std::optional<MeetingRecord>& meeting)
{
    if (meeting == m_selected)
        return;
    m_selected = meeting;
    emit selectedChanged();
    emit shareableChanged();
    emit recorderChanged(); // whether the selection is the one recording
    updatePlayingLine();
}

void MeetingsViewModel::setTranscript(const QList<TranscriptSegment>& lines)
{
    if (lines == m_transcript)
        return;
    m_transcript = lines;
    emit transcriptChanged();
    emit shareableChanged();
    updatePlayingLine();
}

void MeetingsViewModel::setSummarizing(bool on)
{
    if (on == m_summarizing)
        return;
    m_summarizing = on;
    emit summarizingChanged();
}

void MeetingsViewModel::setCopied(bool on)
{
    if (on == m_copied)
        return;
    m_copied = on;
    emit copiedChanged();
}

void MeetingsViewModel::setTranslating(bool on)
{
    if (on == m_translating)
        return;
    m_translating = on;
    emit translatingChanged();
}

void MeetingsViewModel::setTranslationEngine(const std::optional<Translator::Engine>& engine)
{
    if (engine == m_translationEngine)
        return;
    m_translationEngine = engine;
    emit translationEngineChanged();
}

void MeetingsViewModel::setTranslationLanguage(const std::optional<QString>& code)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (code == m_translationLanguage)
        return;
    m_translationLanguage = code;
    emit translationLanguageChanged();
}

void MeetingsViewModel::setTranslations(const QHash<std::int64_t, QString>& translations)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (translations == m_translations)
        return;
    m_translations = translations;
    emit translationsChanged();
}

// ---- List, selection, transcript ---------------------------------------------

void MeetingsViewModel::reload()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (std::shared_ptr<Database> db = database())
        reload(db);
}

void MeetingsViewModel::reload(const std::shared_ptr<Database>& database, std::function<void()> done)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    refreshModel();
    if (!database) {
        if (done)
            done();
        return;
    }
    inBackground([this, self = QPointer(this), database, done = std::move(done)]() mutable {
        QList<MeetingRecord> list;
        try {
            list = database->meetings().meetings(kListLimit);
        } catch (const std::exception& error) {
            qCWarning(lcApp, "Meetings could not be read: %s", error.what());
        }
        runOnMain(self, [this, list = std::move(list), done = std::move(done)]() mutable {
            setMeetings(list);
            if (m_selected) {
                for (const MeetingRecord& meeting : std::as_const(m_meetings)) {
                    if (meeting.id == m_selected->id) {
                        setSelected(meeting);
                        loadTranscript(meeting, std::move(done));
                        return;
                    }
                }
            }
            if (!m_meetings.isEmpty()) {
                select(m_meetings.first(), std::move(done));
                return;
            }
            setSelected(std::nullopt);
            setTranscript({});
            if (done)
                done();
        });
    });
}

void MeetingsViewModel::select(qint64 meetingID)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (std::optional<MeetingRecord> meeting = listed(meetingID))
        select(*meeting);
}

void MeetingsViewModel::select(const MeetingRecord& meeting, std::function<void()> done)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const bool other = !m_selected || m_selected->id != meeting.id;
    if (other) {
        m_player->stop();
        emit playerChanged();
        setTranslationLanguage(std::nullopt);
        setTranslations({});
    }
    setSelected(meeting);
    loadTranscript(meeting, std::move(done));
}

void MeetingsViewModel::loadTranscript(const MeetingRecord& meeting, std::function<void()> done)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    std::shared_ptr<Database> db = database();
    if (!db || !meeting.id) {
        if (done)
            done();
        return;
    }
    const std::int64_t id = *meeting.id;
    inBackground([this, self = QPointer(this), db, id, done = std::move(done)]() mutable {
        QList<TranscriptSegment> lines;
        try {
            lines = db->meetings().transcript(id);
        } catch (const std::exception& error) {
            qCWarning(lcApp, "A transcript could not be read: %s", error.what());
        }
        runOnMain(self, [this, id, lines = std::move(lines), done = std::move(done)] {
            // A meeting chosen meanwhile keeps its own lines.
            if (m_selected && m_selected->id == id)
                setTranscript(lines);
            if (done)
                done();
        });
    });
}

void MeetingsViewModel::refreshTranscript()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (m_selected)
        loadTranscript(*m_selected);
}

void MeetingsViewModel::open(qint64 meetingID)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (std::shared_ptr<Database> db = database())
        open(db, meetingID);
}

void MeetingsViewModel::open(const std::shared_ptr<Database>& database, std::int64_t meetingID, std::function<void()> done)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (!database) {
        if (done)
            done();
        return;
    }
    inBackground([this, self = QPointer(this), database, meetingID, done = std::move(done)]() mutable {
        std::optional<MeetingRecord> meeting;
        try {
            meeting = database->meetings().meeting(meetingID);
        } catch (const std::exception& error) {
            qCWarning(lcApp, "A meeting could not be read: %s", error.what());
        }
        runOnMain(self, [this, meeting = std::move(meeting), done = std::move(done)]() mutable {
            if (!meeting) {
                if (done)
                    done();
                return;
            }
            if (!listed(*meeting->id)) {
                QList<MeetingRecord> list = m_meetings;
                list.prepend(*meeting);
                setMeetings(list);
            }
            select(*meeting, std::move(done));
        });
    });
}

// ---- Audio ------------------------------------------------------------------

std::optional<TranscriptSegment> MeetingsViewModel::lineAt(const QList<TranscriptSegment>& lines, const QDateTime& moment)
{
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        if (it->at <= moment && it->endAt >= moment)
            return *it;
    }
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        if (it->at <= moment)
            return *it;
    }
    return std::nullopt;
}

std::optional<TranscriptSegment> MeetingsViewModel::playingLine() const
{
    if (!m_selected || !m_selected->id || m_player->meetingID() != m_selected->id || m_player->duration() <= 0)
        return std::nullopt;
    const QDateTime moment = m_selected->startedAt.addMSecs(qint64(std::llround(m_player->currentTime() * 1000)));
    return lineAt(m_transcript, moment);
}

void MeetingsViewModel::updatePlayingLine()
{
    const std::optional<TranscriptSegment> line = playingLine();
    if (line == m_playingLine)
        return;
    m_playingLine = line;
    emit playingLineChanged();
}

void MeetingsViewModel::loadAudio()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (!m_selected || !m_selected->id || !m_selected->audioPath) {
        m_player->stop();
    } else if (m_player->meetingID() != m_selected->id) {
        m_player->load(*m_selected->id, *m_selected->audioPath, cipher());
    }
    emit playerChanged();
    updatePlayingLine();
}

void MeetingsViewModel::seek(const TranscriptSegment& line)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (!m_selected || !m_selected->id || m_player->meetingID() != m_selected->id)
        return;
    const double seconds = double(m_selected->startedAt.msecsTo(line.at)) / 1000.0;
    m_player->seek(std::max(0.0, seconds));
    emit playerTimeChanged();
    updatePlayingLine();
}

void MeetingsViewModel::seek(qint64 lineID)
{
    for (const TranscriptSegment& line : std::as_const(m_transcript)) {
        if (line.id == lineID) {
            seek(line);
            return;
        }
    }
}

void MeetingsViewModel::seekPlayer(double seconds)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    m_player->seek(seconds);
    emit playerTimeChanged();
    updatePlayingLine();
}

void MeetingsViewModel::togglePlay()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    m_player->togglePlay();
    emit playerChanged();
}

bool MeetingsViewModel::playerPlaying() const
{
    return m_player->isPlaying();
}

double MeetingsViewModel::playerTime() const
{
    return m_player->currentTime();
}

double MeetingsViewModel::playerDuration() const
{
    return m_player->duration();
}

bool MeetingsViewModel::playerLoading() const
{
    return m_player->loading();
}

QString MeetingsViewModel::playerError() const
{
    return m_player->error().value_or(QString());
}

qint64 MeetingsViewModel::playerMeetingID() const
{
    return m_player->meetingID().value_or(-1);
}

QVariantMap MeetingsViewModel::playingLineMap() const
{
    return m_playingLine ? lineMap(*m_playingLine) : QVariantMap();
}

qint64 MeetingsViewModel::playingLineID() const
{
    return m_playingLine && m_playingLine->id ? *m_playingLine->id : -1;
}

// ---- Deleting -----------------------------------------------------------------

bool MeetingsViewModel::removeAudioFile(std::int64_t meetingID, const QString& storedPath) const
{
    const QString folder = m_services.meetingsFolder ? m_services.meetingsFolder() : QString();
    if (folder.isEmpty())
        return false;
    // Only this meeting's own file, looked up by name in the meetings folder:
    // a row naming anything else (another folder's file, "..", another
    // meeting's audio) removes nothing.
    const QString name = QFileInfo(storedPath).fileName();
    const QString plain = QString::number(meetingID) + QStringLiteral(".m4a");
    if (name != plain && name != plain + QStringLiteral(".enc"))
        return false;
    const QByteArray path = QFile::encodeName(QDir(folder).filePath(name));
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0)
        return false;
    // A link is removed itself, never what it points at.
    if (!S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode))
        return false;
    return ::unlink(path.constData()) == 0;
}

void MeetingsViewModel::deleteAudio()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    std::shared_ptr<Database> db = database();
    if (!db || !m_selected || !m_selected->id || !m_selected->audioPath || selectedIsRecording())
        return;
    const std::int64_t id = *m_selected->id;
    const QString path = *m_selected->audioPath;
    m_player->stop();
    emit playerChanged();
    try {
        // The row forgets the file first, so a failure never leaves a row
        // naming a file that is gone.
        db->meetings().setMeetingAudio(id, std::nullopt, std::nullopt);
        removeAudioFile(id, path);
    } catch (const std::exception& error) {
        qCWarning(lcApp, "A meeting's audio could not be forgotten: %s", error.what());
    }
    if (std::shared_ptr<Database> current = database())
        reload(current);
}

void MeetingsViewModel::deleteMeeting()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    std::shared_ptr<Database> db = database();
    if (!db || !m_selected || !m_selected->id || selectedIsRecording())
        return;
    const std::int64_t id = *m_selected->id;
    m_player->stop();
    emit playerChanged();
    try {
        if (const std::optional<QString> path = db->meetings().deleteMeeting(id))
            removeAudioFile(id, *path);
    } catch (const std::exception& error) {
        qCWarning(lcApp, "A meeting could not be deleted: %s", error.what());
    }
    setSelected(std::nullopt);
    setTranscript({});
    if (std::shared_ptr<Database> current = database())
        reload(current);
}

// ---- Template, Rewind ---------------------------------------------------------

void MeetingsViewModel::setTemplate(const QString& raw)
{
    if (const std::optional<MeetingTemplate> value = parseMeetingTemplate(raw))
        setTemplate(*value);
}

void MeetingsViewModel::setTemplate(MeetingTemplate meetingTemplate)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    std::shared_ptr<Database> db = database();
    if (!db || !m_selected || !m_selected->id)
        return;
    const std::int64_t id = *m_selected->id;
    try {
        db->meetings().setMeetingTemplate(id, rawValue(meetingTemplate));
    } catch (const std::exception& error) {
        qCWarning(lcApp, "A meeting's template could not be stored: %s", error.what());
    }
    if (m_live && m_live->meetingID() == id)
        m_live->setTemplate(meetingTemplate);
    if (std::shared_ptr<Database> current = database())
        reload(current);
}

QVariantList MeetingsViewModel::templatesList() const
{
    QVariantList list;
    for (const TemplateText& text : kTemplateTexts) {
        list.append(QVariantMap{{QStringLiteral("raw"), rawValue(text.value)},
                                {QStringLiteral("name"), meetingTemplateTitle(text.value)},
                                {QStringLiteral("description"), QString::fromUtf8(text.description)}});
    }
    return list;
}

QString MeetingsViewModel::templateName() const
{
    return meetingTemplateTitle(meetingTemplateFromRaw(m_selected ? m_selected->template_ : std::nullopt));
}

void MeetingsViewModel::replayScreen()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (!m_selected || !m_services.showInRewind)
        return;
    const QDateTime start = m_selected->startedAt;
    QDateTime end = m_selected->endedAt.value_or(m_clock.now());
    // A meeting that ends before it starts replays from its start.
    if (end < start)
        end = start;
    m_services.showInRewind(start, end);
}

// ---- Translation ----------------------------------------------------------------

void MeetingsViewModel::translate(const QString& code)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (m_translating || m_transcript.isEmpty() || !modelAvailable())
        return;
    auto run = std::make_shared<TranslationRun>();
    run->target = code;
    run->meetingID = m_selected ? m_selected->id : std::nullopt;
    for (const TranscriptSegment& line : std::as_const(m_transcript)) {
        if (!line.id)
            continue;
        if (languageMatches(*m_services.recognizer, code, line.text))
            continue;
        run->ids.append(*line.id);
        run->texts.append(line.text);
    }
    setTranslations({});
    setTranslationLanguage(code);
    setTranslating(true);
    translateNext(run);
}

void MeetingsViewModel::translateNext(const std::shared_ptr<TranslationRun>& run)
{
    const auto stillShown = [this, run] {
        const std::optional<std::int64_t> selected = m_selected ? m_selected->id : std::nullopt;
        return selected == run->meetingID && m_translationLanguage == run->target;
    };
    if (run->start >= run->texts.size() || !stillShown()) {
        setTranslating(false);
        return;
    }
    const qsizetype count = std::min<qsizetype>(kTranslationBatch, run->texts.size() - run->start);
    const QStringList batch = run->texts.mid(run->start, count);
    const qsizetype contextStart = std::max<qsizetype>(0, run->start - kTranslationContext);
    const QStringList context = run->texts.mid(contextStart, run->start - contextStart);

    auto translateBatch = m_services.translate;
    if (!translateBatch) {
        translateBatch = [model = m_services.model, recognizer = m_services.recognizer](const QStringList& lines, const QString& target,
                                                                                        const QStringList& context) {
            static SystemTranslationUnavailable onDevice;
            return Translator::translate({*model, *recognizer, onDevice}, lines, target, context);
        };
    }
    inModelBackground([this, self = QPointer(this), run, batch, context, translateBatch, stillShown]() {
        Translator::Outcome outcome = translateBatch(batch, run->target, context);
        runOnMain(self, [this, run, outcome = std::move(outcome), stillShown] {
            // A batch that comes back after the meeting or the language
            // changed belongs to neither: it is dropped.
            if (!stillShown()) {
                setTranslating(false);
                return;
            }
            QHash<std::int64_t, QString> merged = m_translations;
            const qsizetype count = std::min<qsizetype>(kTranslationBatch, run->texts.size() - run->start);
            for (qsizetype i = 0; i < count && i < outcome.texts.size(); ++i) {
                if (outcome.texts[i])
                    merged.insert(run->ids[run->start + i], *outcome.texts[i]);
            }
            setTranslations(merged);
            setTranslationEngine(outcome.engine);
            run->start += kTranslationBatch;
            translateNext(run);
        });
    });
}

void MeetingsViewModel::hideTranslation()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    setTranslationLanguage(std::nullopt);
    setTranslations({});
}

QVariantMap MeetingsViewModel::translationsMap() const
{
    return idMap(m_translations);
}

QString MeetingsViewModel::translationEngineText() const
{
    return m_translationEngine ? rawValue(*m_translationEngine) : QString();
}

QVariantMap MeetingsViewModel::liveTranslationsMap() const
{
    return m_live ? idMap(m_live->translations()) : QVariantMap();
}

QString MeetingsViewModel::lineTranslation(qint64 lineID) const
{
    if (const auto it = m_translations.constFind(lineID); it != m_translations.constEnd())
        return *it;
    if (m_live) {
        if (const auto it = m_live->translations().constFind(lineID); it != m_live->translations().constEnd())
            return *it;
    }
    return {};
}

QString MeetingsViewModel::languageName(const QString& code) const
{
    return languageDisplayName(code);
}

// ---- Summary ------------------------------------------------------------------

void MeetingsViewModel::summarize()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    std::shared_ptr<Database> db = database();
    if (!db || !m_selected || !m_selected->id || m_transcript.isEmpty() || m_summarizing)
        return;
    setSummarizing(true);
    const MeetingRecord copy = *m_selected;
    const QList<TranscriptSegment> lines = m_transcript;
    auto summarizeLines = m_services.summarize;
    if (!summarizeLines) {
        summarizeLines = [model = m_services.model](const QList<TranscriptSegment>& lines, const QString& language,
                                                    MeetingTemplate meetingTemplate, const std::optional<QString>& notes) {
            return Summarizer::summarize(model ? *model : LocalModel::shared(), lines, language, notes, meetingTemplate);
        };
    }
    inModelBackground([this, self = QPointer(this), db, copy, lines, summarizeLines, clock = &m_clock] {
        const std::int64_t id = *copy.id;
        std::optional<MeetingRecord> fresh;
        try {
            fresh = db->meetings().meeting(id);
        } catch (const std::exception&) {
        }
        const MeetingRecord& record = fresh ? *fresh : copy;
        const MeetingSummary summary = summarizeLines(lines, copy.language, meetingTemplateFromRaw(record.template_), record.userNotes);
        try {
            db->meetings().saveMeetingSummary(id, summary.title, summary.summary, summary.decisions.join(u'\n'),
                                              summary.actionItems.join(u'\n'), summary.requests.join(u'\n'), *clock);
        } catch (const std::exception& error) {
            qCWarning(lcApp, "A meeting summary could not be stored: %s", error.what());
        }
        runOnMain(self, [this] {
            if (m_services.syncNotesFolder)
                m_services.syncNotesFolder();
            setSummarizing(false);
            if (std::shared_ptr<Database> current = database())
                reload(current);
        });
    });
}

// ---- Exports ------------------------------------------------------------------

QStringList MeetingsViewModel::listItems(const std::optional<QString>& text)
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

std::optional<MeetingsViewModel::MeetingContent> MeetingsViewModel::shareContent(bool includeTranscript) const
{
    if (!m_selected)
        return std::nullopt;
    const MeetingRecord& meeting = *m_selected;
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
        for (const TranscriptSegment& line : m_transcript)
            lines.append({locale.toString(line.at.toLocalTime().time(), QLocale::ShortFormat),
                          MeetingRecord::speakerDisplayName(line.speaker, names), line.text});
        content.transcript = lines;
    }
    return content;
}

QVariantMap MeetingsViewModel::shareContentMap(bool includeTranscript) const
{
    const std::optional<MeetingContent> content = shareContent(includeTranscript);
    return content ? content->toMap() : QVariantMap();
}

QString MeetingsViewModel::pdfName() const
{
    if (!m_selected)
        return {};
    return displayTitle(*m_selected) + u' ' + numericDate(m_selected->startedAt.toLocalTime().date(), QLocale());
}

void MeetingsViewModel::exportPDF(const QString& destination)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (!m_selected || !m_services.exportPDF)
        return;
    // A meeting translated only in the live side panel exports with those.
    QHash<std::int64_t, QString> translations = m_translations;
    if (translations.isEmpty() && m_live)
        translations = m_live->translations();
    m_services.exportPDF(*m_selected, m_transcript, translations, pdfName(),
                         destination.isEmpty() ? std::nullopt : std::optional<QString>(destination));
}

QString MeetingsViewModel::markdownNote() const
{
    if (!m_selected || !m_services.markdownNote)
        return {};
    return m_services.markdownNote(*m_selected, m_transcript);
}

namespace {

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

} // namespace

void MeetingsViewModel::copyMarkdown()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const QString note = markdownNote();
    if (!note.isEmpty())
        writeOwnText(m_services.clipboard.get(), note);
}

bool MeetingsViewModel::saveMarkdown(const QUrl& file)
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

QString MeetingsViewModel::summaryText() const
{
    if (!m_selected)
        return {};
    const MeetingRecord& meeting = *m_selected;
    QString text = displayTitle(meeting);
    text += u'\n' + abbreviatedDateTime(meeting.startedAt, QLocale()) + QStringLiteral("\n\n");
    if (meeting.summary)
        text += *meeting.summary + u'\n';
    if (meeting.decisions && !meeting.decisions->isEmpty())
        text += QStringLiteral("\nDecisions:\n") + *meeting.decisions + u'\n';
    if (meeting.actionItems && !meeting.actionItems->isEmpty())
        text += QStringLiteral("\nAction items:\n") + *meeting.actionItems + u'\n';
    return text;
}

void MeetingsViewModel::copySummary()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (!m_selected)
        return;
    writeOwnText(m_services.clipboard.get(), summaryText());
    setCopied(true);
    resetCopied();
}

void MeetingsViewModel::resetCopied()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    // Each copy starts its own pause; the first to end clears the flag.
    m_copiedTimers.erase(
        std::remove_if(m_copiedTimers.begin(), m_copiedTimers.end(), [](const TimerHandle& timer) { return !timer.isActive(); }),
        m_copiedTimers.end());
    m_copiedTimers.push_back(
        m_clock.schedule(kCopiedFor, [this, self = QPointer(this)] { runOnMain(self, [this] { setCopied(false); }); }));
}

QString MeetingsViewModel::reminderNote() const
{
    if (!m_selected)
        return {};
    return QStringLiteral("From Tavrik \u00B7 ") + displayTitle(*m_selected) + QStringLiteral(" \u00B7 ")
        + abbreviatedDateTime(m_selected->startedAt, QLocale());
}

void MeetingsViewModel::sendToReminders(const QStringList& items)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (!m_selected || !m_services.addToReminders)
        return;
    m_services.addToReminders(items, reminderNote(), [self = QPointer<MeetingsViewModel>(this)](RemindersOutcome outcome) {
        runOnMain(self, [self, outcome = std::move(outcome)] {
            QString message;
            if (outcome.added)
                message = QString::number(*outcome.added) + QStringLiteral(" added to Reminders");
            else
                message = outcome.message.value_or(kRemindersRefused);
            emit self->remindersSent(message);
        });
    });
}

QStringList MeetingsViewModel::decisionItems() const
{
    return m_selected && m_selected->decisions ? m_selected->decisions->split(u'\n', Qt::SkipEmptyParts) : QStringList();
}

QStringList MeetingsViewModel::actionItemList() const
{
    return m_selected && m_selected->actionItems ? m_selected->actionItems->split(u'\n', Qt::SkipEmptyParts) : QStringList();
}

bool MeetingsViewModel::nothingToShare() const
{
    return m_transcript.isEmpty() && !(m_selected && m_selected->summary);
}

// ---- Shared pages ---------------------------------------------------------------

QVariantMap MeetingsViewModel::meetingLink() const
{
    TAVRIK_ASSERT_MAIN_THREAD();
    std::shared_ptr<Database> db = database();
    if (!db || !m_selected || !m_selected->id)
        return {};
    try {
        if (const std::optional<SharedLinkRecord> link = db->recordings().latestSharedLink(*m_selected->id))
            return linkMap(*link);
    } catch (const std::exception&) {
    }
    return {};
}

void MeetingsViewModel::saveMeetingLink(const QString& slug, const QString& url)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (!m_selected)
        return;
    SharedLinkRecord link;
    link.slug = slug;
    link.kind = SharedLinkRecord::Kind::meeting;
    link.title = displayTitle(*m_selected);
    link.url = url;
    link.meetingID = m_selected->id;
    link.createdAt = m_clock.now();
    if (std::shared_ptr<Database> db = database()) {
        try {
            db->recordings().saveSharedLink(link);
        } catch (const std::exception&) {
        }
    }
}

void MeetingsViewModel::removeMeetingLink(const QString& slug)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    std::shared_ptr<Database> db = database();
    if (slug.isEmpty() || !db)
        return;
    try {
        db->recordings().deleteSharedLink(slug);
    } catch (const std::exception&) {
    }
}

void MeetingsViewModel::createMeetingPage(bool includeTranscript)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (!m_services.createMeetingPage)
        return;
    const std::optional<MeetingContent> content = shareContent(includeTranscript);
    if (!content) {
        emit sharePageFinished({}, kNothingToShare);
        return;
    }
    const std::optional<std::int64_t> meetingID = m_selected->id;
    const QString title = displayTitle(*m_selected);
    m_services.createMeetingPage(title, *content,
                                 [self = QPointer<MeetingsViewModel>(this), meetingID, title](std::optional<QString> slug,
                                                                                              std::optional<QString> url, QString error) {
                                     runOnMain(self, [self, meetingID, title, slug, url, error] {
                                         if (!slug) {
                                             emit self->sharePageFinished({}, error);
                                             return;
                                         }
                                         SharedLinkRecord link;
                                         link.slug = *slug;
                                         link.kind = SharedLinkRecord::Kind::meeting;
                                         link.title = title;
                                         link.url = url.value_or(QString());
                                         link.meetingID = meetingID;
                                         link.createdAt = self->m_clock.now();
                                         if (std::shared_ptr<Database> db = self->database()) {
                                             try {
                                                 db->recordings().saveSharedLink(link);
                                             } catch (const std::exception&) {
                                             }
                                         }
                                         emit self->sharePageFinished(linkMap(link), QString());
                                     });
                                 });
}

// ---- Speakers ---------------------------------------------------------------------

void MeetingsViewModel::renameSpeaker(const QString& label, const QString& name)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (m_selected && m_selected->id) {
        if (std::shared_ptr<Database> db = database()) {
            try {
                db->meetings().renameSpeaker(*m_selected->id, label, name);
            } catch (const std::exception&) {
            }
            try {
                VoiceProfile::nameSpeaker(*db, *m_selected->id, label, name, m_clock);
            } catch (const std::exception&) {
            }
        }
    }
    reload();
}

QString MeetingsViewModel::speakerName(const QString& label) const
{
    return MeetingRecord::speakerDisplayName(label, m_selected ? m_selected->speakerNameMap() : QMap<QString, QString>());
}

QString MeetingsViewModel::defaultSpeakerName(const QString& label) const
{
    return MeetingRecord::speakerDisplayName(label);
}

QString MeetingsViewModel::chosenSpeakerName(const QString& label) const
{
    return m_selected ? m_selected->speakerNameMap().value(label) : QString();
}

QString MeetingsViewModel::diagnosticsText(qint64 meetingID) const
{
    if (!m_services.diagnostics)
        return {};
    return m_services.diagnostics(meetingID).value_or(QString());
}

// ---- Lists for the views ----------------------------------------------------------

QVariantList MeetingsViewModel::meetingsList() const
{
    QVariantList list;
    list.reserve(m_meetings.size());
    for (const MeetingRecord& meeting : m_meetings)
        list.append(meetingMap(meeting));
    return list;
}

QVariantMap MeetingsViewModel::selectedMap() const
{
    return m_selected ? meetingMap(*m_selected) : QVariantMap();
}

qint64 MeetingsViewModel::selectedIDValue() const
{
    return m_selected && m_selected->id ? *m_selected->id : -1;
}

QVariantList MeetingsViewModel::transcriptList() const
{
    QVariantList list;
    list.reserve(m_transcript.size());
    for (const TranscriptSegment& line : m_transcript)
        list.append(lineMap(line));
    return list;
}

// ---- Services around the window --------------------------------------------------

void MeetingsViewModel::refreshModel()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const bool available = m_services.model && m_services.model->isAvailable();
    const QString name = m_services.model ? m_services.model->displayName() : QString();
    QString engine = kExtractiveSummary;
    if (available)
        engine = isLocal(m_services.model->choice().backend) ? kOnDeviceModel : name;
    if (available == m_modelAvailable && name == m_modelDisplayName && engine == m_summaryEngineText)
        return;
    m_modelAvailable = available;
    m_modelDisplayName = name;
    m_summaryEngineText = engine;
    emit modelChanged();
}

bool MeetingsViewModel::modelAvailable() const
{
    return m_services.model && m_services.model->isAvailable();
}

QString MeetingsViewModel::modelDisplayName() const
{
    return m_modelDisplayName;
}

QString MeetingsViewModel::summaryEngineText() const
{
    return m_summaryEngineText;
}

bool MeetingsViewModel::isMeetingRecorded(qint64 meetingID) const
{
    return m_recorderState.isRecording(meetingID);
}

bool MeetingsViewModel::selectedIsRecording() const
{
    return m_selected && m_selected->id && isMeetingRecorded(*m_selected->id);
}

} // namespace tavrik
