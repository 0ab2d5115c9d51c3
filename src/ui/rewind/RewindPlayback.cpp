#include "ui/rewind/RewindPlayback.h"

#include "common/MainThread.h"
#include "database/Database.h"
#include "database/MeetingStore.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace tavrik {

namespace {

std::optional<std::int64_t> idOf(const std::optional<MeetingRecord>& meeting)
{
    return meeting ? meeting->id : std::nullopt;
}

QVariantMap lineMap(const TranscriptSegment& line, const QMap<QString, QString>& names)
{
    return {
        {QStringLiteral("speakerName"), MeetingRecord::speakerDisplayName(line.speaker, names)},
        {QStringLiteral("id"), line.id ? QVariant::fromValue(qint64(*line.id)) : QVariant()},
        {QStringLiteral("meetingID"), QVariant::fromValue(qint64(line.meetingID))},
        {QStringLiteral("at"), line.at},
        {QStringLiteral("endAt"), line.endAt},
        {QStringLiteral("speaker"), line.speaker},
        {QStringLiteral("text"), line.text},
    };
}

double secondsBetween(const QDateTime& from, const QDateTime& to)
{
    return double(from.msecsTo(to)) / 1000.0;
}

} // namespace

// ---- The transcript ------------------------------------------------------------

int RewindTranscript::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_lines.size());
}

QHash<int, QByteArray> RewindTranscript::roleNames() const
{
    return {
        {AtRole, "at"},     {TimeLabelRole, "timeLabel"}, {SpeakerNameRole, "speakerName"}, {ShowSpeakerRole, "showSpeaker"},
        {TextRole, "text"}, {CurrentRole, "current"},     {PlayingRole, "playing"},
    };
}

QVariant RewindTranscript::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_lines.size())
        return {};
    const int row = index.row();
    const TranscriptSegment& line = m_lines[row];
    switch (role) {
    case AtRole:
        return line.at;
    case TimeLabelRole:
        return m_timeLabels.value(row);
    case SpeakerNameRole:
        return MeetingRecord::speakerDisplayName(line.speaker, m_names);
    case ShowSpeakerRole:
        return row == 0 || m_lines[row - 1].speaker != line.speaker;
    case TextRole:
        return line.text;
    case CurrentRole:
        return row == m_current;
    case PlayingRole:
        return m_playing.contains(row);
    default:
        return {};
    }
}

void RewindTranscript::setLines(const QList<TranscriptSegment>& lines, const QMap<QString, QString>& names, const QStringList& timeLabels)
{
    if (lines == m_lines && names == m_names && timeLabels == m_timeLabels)
        return;
    const bool counted = lines.size() != m_lines.size();
    beginResetModel();
    m_lines = lines;
    m_names = names;
    m_timeLabels = timeLabels;
    m_current = -1;
    m_playing.clear();
    endResetModel();
    if (counted)
        emit countChanged();
}

void RewindTranscript::changed(int row, int role)
{
    if (row < 0 || row >= m_lines.size())
        return;
    const QModelIndex at = index(row);
    emit dataChanged(at, at, {role});
}

void RewindTranscript::setCurrent(int row)
{
    if (row == m_current)
        return;
    const int previous = m_current;
    m_current = row;
    changed(previous, CurrentRole);
    changed(row, CurrentRole);
}

void RewindTranscript::setPlaying(const QList<int>& rows)
{
    if (rows == m_playing)
        return;
    const QList<int> previous = std::exchange(m_playing, rows);
    for (int row : previous) {
        if (!m_playing.contains(row))
            changed(row, PlayingRole);
    }
    for (int row : m_playing) {
        if (!previous.contains(row))
            changed(row, PlayingRole);
    }
}

// ---- Playback ------------------------------------------------------------------

RewindPlayback::RewindPlayback(Services services, Hooks hooks, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_hooks(std::move(hooks))
    , m_audio(m_services.audio ? m_services.audio : std::make_shared<EmptyMeetingAudioPlayer>())
    , m_transcript(new RewindTranscript(this))
{
    if (!m_services.clock)
        m_services.clock = &Clock::system();
}

RewindPlayback::~RewindPlayback()
{
    rewind::cancel(m_playJob);
}

void RewindPlayback::setIsPlaying(bool playing)
{
    if (rewind::update(m_isPlaying, playing))
        emit isPlayingChanged();
}

void RewindPlayback::setCurrentMeeting(const std::optional<MeetingRecord>& meeting)
{
    if (rewind::update(m_currentMeeting, meeting))
        emit currentMeetingChanged();
}

void RewindPlayback::setTranscriptOpen(bool open)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (rewind::update(m_transcriptOpen, open))
        emit transcriptOpenChanged();
}

void RewindPlayback::setTranscriptLine(const std::optional<TranscriptSegment>& line)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (!rewind::update(m_transcriptLine, line))
        return;
    followCurrentLine();
    emit transcriptLineChanged();
}

void RewindPlayback::setTranscript(const QList<TranscriptSegment>& lines)
{
    QStringList times;
    for (const TranscriptSegment& line : lines)
        times.append(m_hooks.lineTime ? m_hooks.lineTime(line.at) : QString());
    m_transcript->setLines(lines, m_currentMeeting ? m_currentMeeting->speakerNameMap() : QMap<QString, QString>(), times);
    followCurrentLine();
}

// The line at the playhead, as a row of the transcript.
void RewindPlayback::followCurrentLine()
{
    int row = -1;
    if (m_transcriptLine && m_transcriptLine->id) {
        const QList<TranscriptSegment>& lines = m_transcript->lines();
        for (int i = 0; i < lines.size(); ++i) {
            if (lines[i].id == m_transcriptLine->id) {
                row = i;
                break;
            }
        }
    }
    m_transcript->setCurrent(row);
}

// ---- Stepping through the moments --------------------------------------------

void RewindPlayback::startPlayback()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (!m_hooks.shown())
        return;
    setIsPlaying(true);
    auto job = std::make_shared<rewind::Job>();
    m_playJob = job;
    std::weak_ptr<rewind::Job> weak = job;
    job->wait = rewind::after(this, *m_services.clock, kPlaybackStep, [this, weak] {
        if (const rewind::JobPtr job = weak.lock())
            playbackStep(job);
    });
}

void RewindPlayback::playbackStep(const rewind::JobPtr& job)
{
    if (job->cancelled())
        return;
    m_hooks.readNext([this, job](const std::optional<TimelineEntry>& next) {
        if (job->cancelled())
            return;
        if (!next) {
            stopPlayback();
            return;
        }
        std::weak_ptr<rewind::Job> weak = job;
        m_hooks.advanceTo(*next, [this, weak] {
            const rewind::JobPtr job = weak.lock();
            if (!job || job->cancelled())
                return;
            job->wait = rewind::after(this, *m_services.clock, kPlaybackStep, [this, weak] {
                if (const rewind::JobPtr job = weak.lock())
                    playbackStep(job);
            });
        });
    });
}

void RewindPlayback::stopPlayback()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    setIsPlaying(false);
    rewind::cancel(m_playJob);
}

void RewindPlayback::closed()
{
    stopPlayback();
    m_audio->stop();
    refreshPlayingLines();
}

// ---- The meeting at the playhead -------------------------------------------------

void RewindPlayback::refreshCurrentMeeting()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    std::shared_ptr<Database> db = m_services.database ? m_services.database() : nullptr;
    if (!db)
        return;
    const QDateTime t = m_hooks.playhead();
    const QDateTime now = m_services.clock->now();
    std::optional<MeetingRecord> found;
    for (const MeetingRecord& meeting : m_hooks.meetingSpans()) {
        if (meeting.startedAt <= t && meeting.endedAt.value_or(now) >= t) {
            found = meeting;
            break;
        }
    }
    if (idOf(m_currentMeeting) == idOf(found))
        return;
    setCurrentMeeting(found);
    setTranscript({});
    m_audio->stop();
    refreshPlayingLines();
    if (!found || !found->id)
        return;
    const std::int64_t id = *found->id;
    QPointer<RewindPlayback> self(this);
    runInBackground(m_services.background, [this, self, db, id] {
        QList<TranscriptSegment> lines = rewind::orEmpty<QList<TranscriptSegment>>([&] { return db->meetings().transcript(id); });
        runOnMain(self, [this, id, lines = std::move(lines)] {
            if (idOf(m_currentMeeting) == id)
                setTranscript(lines);
        });
    });
}

QString RewindPlayback::meetingTimes() const
{
    if (!m_currentMeeting || !m_hooks.shortTime)
        return {};
    const QDateTime end = m_currentMeeting->endedAt.value_or(m_services.clock->now());
    QString text = m_hooks.shortTime(m_currentMeeting->startedAt) + QStringLiteral("\u2013") + m_hooks.shortTime(end);
    if (!m_currentMeeting->audioPath)
        text += QStringLiteral(" \u00b7 Audio was not kept");
    return text;
}

QVariantMap RewindPlayback::currentMeetingMap() const
{
    if (!m_currentMeeting)
        return {};
    const MeetingRecord& meeting = *m_currentMeeting;
    return {
        {QStringLiteral("id"), meeting.id ? QVariant::fromValue(qint64(*meeting.id)) : QVariant()},
        {QStringLiteral("title"), meeting.title},
        {QStringLiteral("startedAt"), meeting.startedAt},
        {QStringLiteral("endedAt"), meeting.endedAt ? QVariant(*meeting.endedAt) : QVariant()},
        {QStringLiteral("hasAudio"), meeting.audioPath.has_value()},
    };
}

QVariantMap RewindPlayback::transcriptLineMap() const
{
    return m_transcriptLine ? lineMap(*m_transcriptLine, m_currentMeeting ? m_currentMeeting->speakerNameMap() : QMap<QString, QString>())
                            : QVariantMap();
}

// ---- Meeting audio ---------------------------------------------------------------

void RewindPlayback::playAudio(const TranscriptSegment& from)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (!m_currentMeeting || !m_currentMeeting->id || !m_currentMeeting->audioPath)
        return;
    const std::int64_t id = *m_currentMeeting->id;
    const double offset = std::max(0.0, secondsBetween(m_currentMeeting->startedAt, from.at));
    auto play = [this, id, offset] {
        if (m_audio->meetingID() != id || m_audio->duration() <= 0)
            return false;
        m_audio->seek(offset);
        if (!m_audio->isPlaying())
            m_audio->togglePlay();
        return true;
    };
    watchAudio();
    if (play())
        return;
    m_audio->load(id, *m_currentMeeting->audioPath, m_services.segmentCipher ? m_services.segmentCipher() : std::nullopt);
    // Wait for the recording: 40 checks 100 ms apart, then play or give up.
    if (m_audio->duration() > 0) {
        play();
        return;
    }
    auto checks = std::make_shared<int>(1);
    // The member handle cancels the timer when this part goes.
    m_audioWait = m_services.clock->scheduleRepeating(kAudioPoll, [this, checks, play] {
        if (m_audio->duration() <= 0 && *checks < kAudioPolls) {
            ++*checks;
            return;
        }
        m_audioWait.cancel();
        play();
    });
}

void RewindPlayback::playAudioFromLine(int index)
{
    const QList<TranscriptSegment>& lines = m_transcript->lines();
    if (index >= 0 && index < lines.size())
        playAudio(lines.at(index));
}

void RewindPlayback::toggleLineAudio(int index)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    refreshPlayingLines();
    if (m_playingLines.contains(index) && m_audio->isPlaying()) {
        m_audio->togglePlay();
        refreshPlayingLines();
        return;
    }
    playAudioFromLine(index);
    refreshPlayingLines();
}

void RewindPlayback::watchAudio()
{
    if (m_audioWatch.isActive())
        return;
    m_audioWatch = m_services.clock->scheduleRepeating(kAudioPoll, [this] {
        refreshPlayingLines();
        // Keeps watching while the recording still loads or plays.
        if (!m_audio->isPlaying() && !m_audioWait.isActive())
            m_audioWatch.cancel();
    });
}

void RewindPlayback::refreshPlayingLines()
{
    QList<int> playing;
    if (m_audio->isPlaying() && m_currentMeeting && m_currentMeeting->id && m_audio->meetingID() == m_currentMeeting->id) {
        const QDateTime t = m_currentMeeting->startedAt.addMSecs(std::llround(m_audio->currentTime() * 1000.0));
        const QList<TranscriptSegment>& lines = m_transcript->lines();
        for (int i = 0; i < lines.size(); ++i) {
            if (lines[i].at <= t && lines[i].endAt >= t)
                playing.append(i);
        }
    }
    m_transcript->setPlaying(playing);
    if (rewind::update(m_playingLines, playing))
        emit playingLinesChanged();
}

} // namespace tavrik
