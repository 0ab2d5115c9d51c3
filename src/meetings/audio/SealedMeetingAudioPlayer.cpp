#include "meetings/audio/SealedMeetingAudioPlayer.h"

#include "common/Log.h"
#include "common/MainThread.h"
#include "meetings/audio/MeetingAudioDecoder.h"
#include "platform/audio/AudioPlayback.h"
#include "platform/audio/OwnPlayback.h"
#include "storage/StoragePaths.h"

#include <QFile>

#include <algorithm>
#include <cmath>

namespace tavrik {

struct SealedMeetingAudioPlayer::Loaded {
    std::shared_ptr<MeetingAudioDecoder> decoder;
    std::optional<QString> error;
};

SealedMeetingAudioPlayer::SealedMeetingAudioPlayer(std::shared_ptr<AudioPlayback> playback, Clock& clock, QString meetingsFolder,
                                                   Runner runner, QObject* parent)
    : QObject(parent)
    , m_playback(std::move(playback))
    , m_clock(clock)
    , m_meetingsFolder(std::move(meetingsFolder))
    , m_runner(std::move(runner))
{
}

SealedMeetingAudioPlayer::~SealedMeetingAudioPlayer()
{
    m_ticker.cancel();
    stopOutput();
}

// Off the main thread: the file in one piece, opened when sealed, and the
// recording's index.
SealedMeetingAudioPlayer::Loaded SealedMeetingAudioPlayer::read(std::int64_t meetingID, const QString& path,
                                                                const std::optional<SegmentCipher>& cipher)
{
    QByteArray data;
    {
        QFile file(path);
        if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
            return {nullptr, readErrorText()};
        const qint64 size = file.size();
        uchar* mapped = size > 0 ? file.map(0, size) : nullptr;
        const QByteArray whole = mapped ? QByteArray() : file.readAll();
        const QByteArrayView bytes = mapped ? QByteArrayView(mapped, size) : QByteArrayView(whole);
        if (!mapped && file.error() != QFileDevice::NoError)
            return {nullptr, readErrorText()};
        if (SegmentCipher::hasMagic(SegmentCipher::kMagic, bytes)) {
            if (!cipher)
                return {nullptr, readErrorText()};
            try {
                data = cipher->open(bytes, SegmentCipher::meetingAudioID(meetingID));
            } catch (const std::exception&) {
                return {nullptr, readErrorText()};
            }
        } else {
            data = mapped ? QByteArray(bytes.data(), bytes.size()) : whole;
        }
    }
    try {
        auto decoder = std::make_shared<MeetingAudioDecoder>(std::move(data), meetingID);
        if (decoder->frameCount() <= 0)
            return {nullptr, playErrorText()};
        return {std::move(decoder), std::nullopt};
    } catch (const std::exception& e) {
        qCInfo(lcApp, "Meeting audio cannot be played: %s", e.what());
        return {nullptr, playErrorText()};
    }
}

void SealedMeetingAudioPlayer::load(std::int64_t meetingID, const QString& path, const std::optional<SegmentCipher>& cipher)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    stop();
    setMeetingID(meetingID);
    setLoading(true);
    setError(std::nullopt);
    const QString file = m_meetingsFolder.isEmpty() ? path : StoragePaths::fileInFolder(m_meetingsFolder, path);
    runInBackground(
        m_runner,
        [this, self = QPointer<SealedMeetingAudioPlayer>(this), meetingID, file, cipher] {
            auto loaded = std::make_shared<Loaded>(read(meetingID, file, cipher));
            runOnMain(self, [this, meetingID, loaded] { apply(meetingID, std::move(*loaded)); });
        },
        1);
}

void SealedMeetingAudioPlayer::apply(std::int64_t meetingID, Loaded loaded)
{
    // Another load or a stop came in between.
    if (m_meetingID != meetingID)
        return;
    setLoading(false);
    if (loaded.error) {
        setError(loaded.error);
        return;
    }
    // A second load of the same meeting replaces the first one's recording.
    m_ticker.cancel();
    stopOutput();
    setIsPlaying(false);
    m_decoder = std::move(loaded.decoder);
    m_position = 0;
    setDuration(m_decoder->duration());
    setCurrentTime(0);
}

void SealedMeetingAudioPlayer::togglePlay()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (!m_decoder)
        return;
    if (m_isPlaying) {
        m_position = heardFrame();
        m_ticker.cancel();
        stopOutput();
        setIsPlaying(false);
        setCurrentTime(secondsOf(m_position));
        return;
    }
    // Played to the end before: from the start again.
    if (m_position >= m_decoder->frameCount())
        m_position = 0;
    if (!startOutput())
        return;
    setIsPlaying(true);
    startTicker();
}

void SealedMeetingAudioPlayer::seek(double seconds)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (!m_decoder)
        return;
    const double latest = std::max(0.0, m_decoder->duration() - kEndMargin);
    const double target = std::isnan(seconds) ? 0.0 : std::max(0.0, std::min(latest, seconds));
    m_position = std::int64_t(std::floor(target * m_decoder->format().sampleRate));
    if (m_output && !startOutput()) {
        m_ticker.cancel();
        setIsPlaying(false);
    }
    setCurrentTime(secondsOf(m_position));
}

void SealedMeetingAudioPlayer::stop()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    m_ticker.cancel();
    stopOutput();
    m_decoder.reset();
    m_position = 0;
    setIsPlaying(false);
    setCurrentTime(0);
    setDuration(0);
    setMeetingID(std::nullopt);
}

// (Re)starts sound from m_position. False, with nothing playing, when the
// sound server cannot be had.
bool SealedMeetingAudioPlayer::startOutput()
{
    stopOutput();
    m_decoder->seek(m_position);
    try {
        m_output = m_playback->open(m_decoder->format(),
                                    [decoder = m_decoder](float* frames, std::size_t count) { return decoder->read(frames, count); });
    } catch (const std::exception& e) {
        qCWarning(lcApp, "Meeting audio cannot play: %s", e.what());
        return false;
    }
    m_outputStart = m_position;
    if (!m_markedOwnPlayback) {
        ownPlayback::began();
        m_markedOwnPlayback = true;
    }
    return true;
}

void SealedMeetingAudioPlayer::stopOutput()
{
    // The output calls the decoder no more once it is gone.
    m_output.reset();
    if (m_markedOwnPlayback) {
        ownPlayback::ended();
        m_markedOwnPlayback = false;
    }
}

void SealedMeetingAudioPlayer::startTicker()
{
    m_ticker.cancel();
    m_ticker = m_clock.scheduleRepeating(kTickInterval, [this, self = QPointer<SealedMeetingAudioPlayer>(this)] {
        if (self)
            tick();
    });
}

void SealedMeetingAudioPlayer::tick()
{
    if (!m_decoder || !m_output) {
        m_ticker.cancel();
        return;
    }
    if (m_output->ended()) {
        // As a finished player does: back at the start, ready to play again.
        stopOutput();
        m_position = 0;
        m_ticker.cancel();
        setCurrentTime(0);
        setIsPlaying(false);
        return;
    }
    setCurrentTime(secondsOf(heardFrame()));
    if (m_output->failed()) {
        m_position = heardFrame();
        stopOutput();
        m_ticker.cancel();
        setIsPlaying(false);
    }
}

std::int64_t SealedMeetingAudioPlayer::heardFrame() const
{
    if (!m_decoder)
        return 0;
    if (!m_output)
        return m_position;
    return std::min(m_outputStart + m_output->playedFrames(), m_decoder->frameCount());
}

double SealedMeetingAudioPlayer::secondsOf(std::int64_t frame) const
{
    return m_decoder ? double(frame) / m_decoder->format().sampleRate : 0.0;
}

void SealedMeetingAudioPlayer::setMeetingID(std::optional<std::int64_t> value)
{
    if (m_meetingID == value)
        return;
    m_meetingID = value;
    emit meetingIDChanged();
}

void SealedMeetingAudioPlayer::setIsPlaying(bool value)
{
    if (m_isPlaying == value)
        return;
    m_isPlaying = value;
    emit isPlayingChanged();
}

void SealedMeetingAudioPlayer::setCurrentTime(double value)
{
    if (m_currentTime == value)
        return;
    m_currentTime = value;
    emit currentTimeChanged();
}

void SealedMeetingAudioPlayer::setDuration(double value)
{
    if (m_duration == value)
        return;
    m_duration = value;
    emit durationChanged();
}

void SealedMeetingAudioPlayer::setLoading(bool value)
{
    if (m_loading == value)
        return;
    m_loading = value;
    emit loadingChanged();
}

void SealedMeetingAudioPlayer::setError(std::optional<QString> value)
{
    if (m_error == value)
        return;
    m_error = std::move(value);
    emit errorChanged();
}

} // namespace tavrik
