#include "ui/meetings/MeetingPlayerState.h"

#include "common/MainThread.h"
#include "meetings/audio/MeetingAudioPlayer.h"
#include "meetings/audio/SealedMeetingAudioPlayer.h"

#include <algorithm>
#include <cmath>

namespace tavrik {

MeetingPlayerState::MeetingPlayerState(const MeetingShown& shown, std::shared_ptr<MeetingAudioPlayer> player,
                                       std::function<std::optional<SegmentCipher>()> cipher, QObject* parent)
    : QObject(parent)
    , m_shown(shown)
    , m_player(player ? std::move(player) : std::make_shared<EmptyMeetingAudioPlayer>())
    , m_cipher(std::move(cipher))
{
    connectPlayer();
}

MeetingPlayerState::~MeetingPlayerState() = default;

void MeetingPlayerState::connectPlayer()
{
    auto* sealed = dynamic_cast<SealedMeetingAudioPlayer*>(m_player.get());
    if (!sealed)
        return;
    const auto changedNow = [this] {
        emit changed();
        updatePlayingLine();
    };
    connect(sealed, &SealedMeetingAudioPlayer::meetingIDChanged, this, changedNow);
    connect(sealed, &SealedMeetingAudioPlayer::isPlayingChanged, this, changedNow);
    connect(sealed, &SealedMeetingAudioPlayer::durationChanged, this, changedNow);
    connect(sealed, &SealedMeetingAudioPlayer::loadingChanged, this, changedNow);
    connect(sealed, &SealedMeetingAudioPlayer::errorChanged, this, changedNow);
    connect(sealed, &SealedMeetingAudioPlayer::currentTimeChanged, this, [this] {
        emit timeChanged();
        updatePlayingLine();
    });
}

std::optional<TranscriptSegment> MeetingPlayerState::lineAt(const QList<TranscriptSegment>& lines, const QDateTime& moment)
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

std::optional<TranscriptSegment> MeetingPlayerState::playingLine() const
{
    const std::optional<MeetingRecord>& meeting = m_shown.meeting;
    if (!meeting || !meeting->id || m_player->meetingID() != meeting->id || m_player->duration() <= 0)
        return std::nullopt;
    const QDateTime moment = meeting->startedAt.addMSecs(qint64(std::llround(m_player->currentTime() * 1000)));
    return lineAt(m_shown.lines, moment);
}

void MeetingPlayerState::updatePlayingLine()
{
    const std::optional<TranscriptSegment> line = playingLine();
    if (line == m_playingLine)
        return;
    m_playingLine = line;
    emit playingLineChanged();
}

void MeetingPlayerState::shownChanged()
{
    updatePlayingLine();
}

void MeetingPlayerState::load()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const std::optional<MeetingRecord>& meeting = m_shown.meeting;
    if (!meeting || !meeting->id || !meeting->audioPath)
        m_player->stop();
    else if (m_player->meetingID() != meeting->id)
        m_player->load(*meeting->id, *meeting->audioPath, m_cipher ? m_cipher() : std::nullopt);
    emit changed();
    updatePlayingLine();
}

void MeetingPlayerState::stop()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    m_player->stop();
    emit changed();
}

void MeetingPlayerState::seek(const TranscriptSegment& line)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const std::optional<MeetingRecord>& meeting = m_shown.meeting;
    if (!meeting || !meeting->id || m_player->meetingID() != meeting->id)
        return;
    const double seconds = double(meeting->startedAt.msecsTo(line.at)) / 1000.0;
    m_player->seek(std::max(0.0, seconds));
    emit timeChanged();
    updatePlayingLine();
}

void MeetingPlayerState::seekToLine(qint64 lineID)
{
    for (const TranscriptSegment& line : m_shown.lines) {
        if (line.id == lineID) {
            seek(line);
            return;
        }
    }
}

void MeetingPlayerState::seekTo(double seconds)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    m_player->seek(seconds);
    emit timeChanged();
    updatePlayingLine();
}

void MeetingPlayerState::togglePlay()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    m_player->togglePlay();
    emit changed();
}

bool MeetingPlayerState::playing() const
{
    return m_player->isPlaying();
}

double MeetingPlayerState::time() const
{
    return m_player->currentTime();
}

double MeetingPlayerState::duration() const
{
    return m_player->duration();
}

bool MeetingPlayerState::loading() const
{
    return m_player->loading();
}

QString MeetingPlayerState::error() const
{
    return m_player->error().value_or(QString());
}

qint64 MeetingPlayerState::meetingID() const
{
    return m_player->meetingID().value_or(-1);
}

qint64 MeetingPlayerState::playingLineID() const
{
    return m_playingLine && m_playingLine->id ? *m_playingLine->id : -1;
}

} // namespace tavrik
