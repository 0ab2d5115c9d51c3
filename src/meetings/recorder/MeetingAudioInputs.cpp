// The recorder's side that touches the platform: permissions, making a
// channel, the microphone and system-audio inputs, and sealing a finished
// meeting's audio file.
#include "meetings/recorder/MeetingRecorder.h"

#include "common/Clock.h"
#include "common/Log.h"
#include "common/MainThread.h"
#include "meetings/audio/MeetingAudioWriter.h"
#include "meetings/recorder/Channel.h"
#include "platform/audio/AudioCapture.h"
#include "platform/audio/OwnPlayback.h"

#include <QFile>
#include <QFileInfo>

namespace tavrik {

namespace {

// The monitor carries everything the computer plays, Tavrik's own meeting
// player included; while that plays, and for the buffers that trail it, the
// channel gets silence of the same length, so the meeting's timeline stays
// whole without our own sound in it.
AudioCapture::Append systemAudioConsumer(std::shared_ptr<TranscriptionChannel> channel)
{
    // Buffers of one input come one at a time, in order: no lock.
    auto trail = std::make_shared<ownPlayback::Trail>();
    return [channel, trail](const PcmBuffer& buffer) {
        if (!trail->silences())
            channel->append(buffer);
        else
            channel->append(PcmBuffer{buffer.format, std::vector<std::byte>(buffer.data.size())});
    };
}

// Without a microphone, whether the sound server itself is missing: the
// two call for different remedies.
bool serverIsMissing(const AudioCapture& audio, bool microphone)
{
    return !microphone && audio.unavailableReason(AudioSource::Microphone).has_value();
}

} // namespace

struct MeetingRecorder::StartedInputs {
    std::unique_ptr<AudioStream> microphone;
    std::unique_ptr<AudioStream> system;
    std::optional<QString> failure;
};

// The sound server may take up to a second to answer whether there is a
// microphone: asked off the main thread, published on it.
void MeetingRecorder::refreshPermissions()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    struct Answer {
        bool microphone = false;
        bool serverMissing = false;
        bool speech = false;
    };
    auto answer = std::make_shared<Answer>();
    inBackground(
        [audio = m_services.audio, answer] {
            answer->microphone = audio->microphoneGranted();
            answer->serverMissing = serverIsMissing(*audio, answer->microphone);
            answer->speech = audio->speechGranted();
        },
        [this, answer] { publishPermissions(answer->microphone, answer->serverMissing, answer->speech); });
}

// The desktop has no prompt to show: asking is reading the answer again, at
// once, as a start waits for it.
void MeetingRecorder::requestPermissions()
{
    const bool microphone = m_services.audio->microphoneGranted();
    publishPermissions(microphone, serverIsMissing(*m_services.audio, microphone), m_services.audio->speechGranted());
}

void MeetingRecorder::requestMicrophoneAccess()
{
    const bool microphone = m_services.audio->microphoneGranted();
    publishPermissions(microphone, serverIsMissing(*m_services.audio, microphone), m_speechGranted);
}

void MeetingRecorder::publishPermissions(bool microphone, bool serverMissing, bool speech)
{
    if (microphone == m_microphoneGranted && serverMissing == m_soundServerMissing && speech == m_speechGranted)
        return;
    m_microphoneGranted = microphone;
    m_soundServerMissing = serverMissing;
    m_speechGranted = speech;
    emit permissionsChanged();
}

QString MeetingRecorder::microphoneProblem() const
{
    if (m_microphoneGranted)
        return {};
    return m_soundServerMissing ? AudioCapture::kNoSoundServer : AudioCapture::kNoInputDevice;
}

std::shared_ptr<TranscriptionChannel> MeetingRecorder::makeChannel(const QString& name, std::int64_t meetingID, const QString& language,
                                                                   std::shared_ptr<Database> database, bool diarize,
                                                                   const std::optional<QDateTime>& firstAudio)
{
    std::shared_ptr<TranscriptionChannel> channel;
    if (m_usesWhisper) {
        channel = m_services.makeWhisperChannel({name, meetingID, std::move(database), diarize, firstAudio.value_or(m_clock.now())});
    } else {
        Channel::Options options;
        options.name = name;
        options.meetingID = meetingID;
        options.language = language;
        options.diarize = diarize;
        options.recognizer = m_services.speechRecognizer;
        options.clock = &m_clock;
        if (diarize && m_services.makeSpeakerSeparation)
            options.separation = m_services.makeSpeakerSeparation(meetingID, database);
        options.database = std::move(database);
        channel = Channel::make(std::move(options));
    }
    if (!channel)
        throw std::runtime_error("No transcription channel could be made.");
    return channel;
}

void MeetingRecorder::startInputs(std::shared_ptr<TranscriptionChannel> microphone, std::shared_ptr<TranscriptionChannel> system,
                                  std::function<bool()> wanted, std::function<void(std::optional<QString> failure)> then, Done stale)
{
    auto audio = m_services.audio;
    auto started = std::make_shared<StartedInputs>();
    // A start waits for the sound server (up to its time-out): never on the
    // main thread. The microphone first, as a failure there ends the start.
    inBackground(
        [audio, microphone, system, started] {
            try {
                started->microphone =
                    audio->start(AudioSource::Microphone, [microphone](const PcmBuffer& buffer) { microphone->append(buffer); });
                if (system)
                    started->system = audio->start(AudioSource::SystemAudio, systemAudioConsumer(system));
            } catch (const std::exception& e) {
                started->failure = errorSentence(e);
            }
        },
        [this, started, wanted, then, stale] {
            if (!wanted()) {
                if (started->microphone || started->system) {
                    inBackground(
                        [started] {
                            if (started->microphone)
                                started->microphone->stop();
                            if (started->system)
                                started->system->stop();
                        },
                        {});
                }
                if (stale)
                    stale();
                return;
            }
            if (started->microphone)
                m_microphone = std::move(started->microphone);
            if (started->system)
                m_systemAudio = std::move(started->system);
            then(started->failure);
        });
}

void MeetingRecorder::stopInputs(Done then)
{
    std::shared_ptr<AudioStream> microphone(std::move(m_microphone));
    std::shared_ptr<AudioStream> system(std::move(m_systemAudio));
    if (!microphone && !system) {
        if (then)
            then();
        return;
    }
    // A stop waits until the consumer has everything captured before it, and
    // a consumer may be waiting on its channel's lock.
    inBackground(
        [microphone, system] {
            if (microphone)
                microphone->stop();
            if (system)
                system->stop();
        },
        std::move(then));
}

std::optional<std::pair<QString, std::int64_t>> MeetingRecorder::sealAudio(MeetingAudioWriter& writer, const SegmentCipher& cipher,
                                                                           std::int64_t meetingID)
{
    const std::int64_t size = writer.finish();
    if (size >= 1) {
        try {
            const QString sealed = cipher.encryptFile(writer.path(), SegmentCipher::meetingAudioID(meetingID));
            const QFileInfo info(sealed);
            return std::pair(sealed, info.exists() ? std::int64_t(info.size()) : size);
        } catch (const std::exception& e) {
            qCWarning(lcApp, "Meeting audio could not be sealed: %s", e.what());
        }
    }
    // Never keep a plain copy of what was said.
    QFile::remove(writer.path());
    return std::nullopt;
}

} // namespace tavrik
