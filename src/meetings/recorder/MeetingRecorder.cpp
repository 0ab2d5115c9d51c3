#include "meetings/recorder/MeetingRecorder.h"

#include "common/Clock.h"
#include "common/Log.h"
#include "common/MainThread.h"
#include "common/UserFacingError.h"
#include "database/Database.h"
#include "database/MeetingStore.h"
#include "meetings/audio/MeetingAudioWriter.h"
#include "models/SpeechModelStatus.h"
#include "platform/audio/AudioCapture.h"
#include "platform/speech/SpeechRecognizer.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSettings>

#include <algorithm>
#include <stdexcept>
#include <thread>

namespace tavrik {

namespace {

const QString kYou = QStringLiteral("you");
const QString kOthers = QStringLiteral("others");

// What can be done about it on this desktop: the sound server and its
// inputs are services, not permissions, and the desktop has no speech
// recogniser of its own.
QString permissionSentence(const QString& microphoneProblem, bool speechMissing)
{
    QStringList sentences;
    if (!microphoneProblem.isEmpty())
        sentences << microphoneProblem;
    if (speechMissing)
        sentences << SpeechModelStatus::notReadyLine(SpeechModelStatus::Reason::notDownloaded) + u'.';
    return sentences.join(u' ');
}

void call(const MeetingRecorder::Done& done)
{
    if (done)
        done();
}

} // namespace

QString MeetingRecorder::errorSentence(const std::exception& error)
{
    if (const auto* facing = dynamic_cast<const UserFacingError*>(&error))
        return facing->sentence();
    return QString::fromUtf8(error.what());
}

bool MeetingRecorder::Status::operator==(const Status& other) const
{
    if (kind != other.kind)
        return false;
    switch (kind) {
    case Kind::recording:
        return meetingID == other.meetingID && since == other.since;
    case Kind::failed:
        return message == other.message;
    default:
        return true;
    }
}

MeetingRecorder::MeetingRecorder(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_clock(m_services.clock ? *m_services.clock : Clock::system())
{
    if (!m_services.audio)
        throw std::invalid_argument("MeetingRecorder needs the audio inputs");
    if (!m_services.speechRecognizer)
        m_services.speechRecognizer = SpeechRecognizer::system();
    m_microphoneGranted = m_services.audio->microphoneGranted();
    m_soundServerMissing = !m_microphoneGranted && m_services.audio->unavailableReason(AudioSource::Microphone).has_value();
    m_speechGranted = m_services.audio->speechGranted();
}

// Running inputs stop with their stream objects; channels are not finished.
MeetingRecorder::~MeetingRecorder() = default;

bool MeetingRecorder::whisperAvailable() const
{
    return m_services.makeWhisperChannel && m_services.speechModelInstalled && m_services.speechModelInstalled();
}

// ---- start

void MeetingRecorder::start(const QString& language, bool ambient, Done done)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (m_status.kind == Status::Kind::recording || m_status.kind == Status::Kind::starting) {
        call(done);
        return;
    }
    setAmbient(ambient);
    setLanguage(language);
    requestPermissions(); // a start waits for the answer
    setUsesWhisper(whisperAvailable());

    const auto missing = [this] { return !m_microphoneGranted || (!m_usesWhisper && !m_speechGranted); };
    if (missing()) {
        setStatus(Status::starting());
        if (m_usesWhisper)
            requestMicrophoneAccess();
        else
            requestPermissions();
    }
    if (missing()) {
        // Both at once, so a person fixing the microphone learns the model is missing too.
        const bool noTranscriber = !m_usesWhisper && (!m_speechGranted || !m_services.speechRecognizer->supportsOnDevice(language));
        setStatus(Status::failed(permissionSentence(microphoneProblem(), noTranscriber)));
        call(done);
        return;
    }
    if (!m_usesWhisper && !m_services.speechRecognizer->supportsOnDevice(language)) {
        // Only the model and the way to it: the tray has room for little more,
        // and this desktop has no recogniser of its own for any language.
        setStatus(Status::failed(SpeechModelStatus::notReadyLine(SpeechModelStatus::Reason::notDownloaded) + u'.'));
        call(done);
        return;
    }
    std::shared_ptr<Database> database = m_services.database ? m_services.database() : nullptr;
    if (!database) {
        setStatus(Status::failed(QStringLiteral("Storage is not open.")));
        call(done);
        return;
    }

    setStatus(Status::starting());
    const std::uint64_t attempt = ++m_attempt;
    auto held = std::make_shared<HeldAudio>();
    if (!m_preRoll) {
        openMeeting(attempt, std::move(database), std::move(held), std::move(done));
        return;
    }
    // The pre-roll's inputs stop; a whisper meeting takes its audio over.
    const PreRoll rings = *m_preRoll;
    setPreRoll(std::nullopt, std::nullopt);
    stopInputs([this, attempt, rings, database, held, done] {
        if (!isCurrent(attempt))
            return call(done);
        if (!m_ambient && m_usesWhisper) {
            held->you = rings.you->drain();
            held->others = rings.others->drain();
        }
        openMeeting(attempt, database, held, done);
    });
}

void MeetingRecorder::openMeeting(std::uint64_t attempt, std::shared_ptr<Database> database, std::shared_ptr<HeldAudio> held, Done done)
{
    QDateTime startedAt = m_clock.now();
    for (const auto& ring : {held->you, held->others}) {
        if (ring)
            startedAt = std::min(startedAt, ring->start);
    }
    const QString language = m_usesWhisper ? QStringLiteral("auto") : m_language.value_or(QString());
    std::optional<QString> template_;
    if (!m_ambient && m_services.settings && m_services.settings->contains(kTemplateKey))
        template_ = m_services.settings->value(kTemplateKey).toString();

    struct Inserted {
        std::optional<std::int64_t> id;
        QString failure;
    };
    auto inserted = std::make_shared<Inserted>();
    inBackground(
        [database, startedAt, language, template_, inserted] {
            try {
                inserted->id = database->meetings().insertMeeting(startedAt, language, template_);
            } catch (const std::exception& e) {
                inserted->failure = errorSentence(e);
            }
        },
        [this, attempt, database, startedAt, held, inserted, done] {
            if (!isCurrent(attempt)) {
                // Stopped while the row was written: it never got a line.
                if (!inserted->id)
                    return call(done);
                const std::int64_t id = *inserted->id;
                inBackground(
                    [database, id] {
                        try {
                            database->meetings().deleteMeetingIfEmpty(id);
                        } catch (const std::exception& e) {
                            qCWarning(lcApp, "An abandoned meeting could not be removed: %s", e.what());
                        }
                    },
                    done);
                return;
            }
            if (!inserted->id)
                return failStart(inserted->failure, done);
            m_startingMeetingID = inserted->id;
            openChannels(attempt, database, *inserted->id, startedAt, held, done);
        });
}

void MeetingRecorder::openChannels(std::uint64_t attempt, std::shared_ptr<Database> database, std::int64_t meetingID, QDateTime startedAt,
                                   std::shared_ptr<HeldAudio> held, Done done)
{
    const QString language = m_language.value_or(QString());
    try {
        if (m_ambient) {
            auto channel = makeChannel(kOthers, meetingID, language, database, true, std::nullopt);
            channel->setOnSegment(segmentCallback());
            m_channels = {channel};
            startInputs(
                channel, nullptr, [this, attempt] { return isCurrent(attempt); },
                [this, meetingID, startedAt, done](std::optional<QString> failure) {
                    if (failure)
                        return failStart(*failure, done);
                    m_startingMeetingID.reset();
                    setStatus(Status::recording(meetingID, startedAt));
                    qCInfo(lcApp, "Ambient audio memory started");
                    call(done);
                },
                done);
            return;
        }

        const auto firstAudio = [](const std::optional<AudioRing::Held>& ring) {
            return ring ? std::optional<QDateTime>(ring->start) : std::nullopt;
        };
        auto you = makeChannel(kYou, meetingID, language, database, false, firstAudio(held->you));
        auto others = makeChannel(kOthers, meetingID, language, database, true, firstAudio(held->others));
        const auto onSegment = segmentCallback();
        you->setOnSegment(onSegment);
        others->setOnSegment(onSegment);
        you->setOnPartial(partialCallback(kYou));
        others->setOnPartial(partialCallback(kOthers));
        setPartial({});
        m_channels = {you, others};
    } catch (const std::exception& e) {
        return failStart(errorSentence(e), done);
    }

    if (!held->you && !held->others)
        return startMeetingInputs(attempt, meetingID, startedAt, done);
    // Held audio reaches the transcript, never the audio file: no writer is
    // attached yet.
    const auto you = m_channels[0];
    const auto others = m_channels[1];
    inBackground(
        [you, others, held] {
            if (held->you) {
                for (const PcmBuffer& buffer : held->you->buffers)
                    you->append(buffer);
            }
            if (held->others) {
                for (const PcmBuffer& buffer : held->others->buffers)
                    others->append(buffer);
            }
            held->you.reset();
            held->others.reset();
        },
        [this, attempt, meetingID, startedAt, done] {
            if (!isCurrent(attempt))
                return call(done);
            qCInfo(lcApp, "Meeting recording includes the held start");
            startMeetingInputs(attempt, meetingID, startedAt, done);
        });
}

void MeetingRecorder::startMeetingInputs(std::uint64_t attempt, std::int64_t meetingID, QDateTime startedAt, Done done)
{
    attachWriter(meetingID);
    startInputs(
        m_channels[0], m_channels[1], [this, attempt] { return isCurrent(attempt); },
        [this, meetingID, startedAt, done](std::optional<QString> failure) {
            if (failure)
                return failStart(*failure, done);
            m_startingMeetingID.reset();
            setStatus(Status::recording(meetingID, startedAt));
            qCInfo(lcApp, "Meeting recording started");
            call(done);
        },
        done);
}

void MeetingRecorder::attachWriter(std::int64_t meetingID)
{
    if (!m_audioAllowed || !m_audioStorage)
        return;
    const std::optional<AudioStorage> storage = m_audioStorage();
    if (!storage)
        return;
    // Without a file the meeting is still recorded: the transcript matters
    // more than the sound.
    try {
        const QString folder = storage->paths.meetings();
        if (!QDir().mkpath(folder))
            throw std::runtime_error("The meeting audio folder could not be created.");
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        auto writer = std::make_shared<MeetingAudioWriter>(storage->paths.meetingAudioFile(meetingID), m_clock);
        for (const auto& channel : m_channels)
            channel->setTee(writer);
        m_audioWriter = std::move(writer);
    } catch (const std::exception& e) {
        qCWarning(lcApp, "Meeting recorded without audio: %s", e.what());
    }
}

void MeetingRecorder::dismissFailure()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (m_status.kind == Status::Kind::failed)
        setStatus(Status::idle());
}

void MeetingRecorder::failStart(const QString& sentence, Done done)
{
    teardown(
        [this, sentence] {
            setStatus(Status::failed(sentence));
            qCWarning(lcApp, "Meeting recording failed: %s", qUtf8Printable(sentence));
        },
        done);
}

// ---- stop

void MeetingRecorder::stop(Done done)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    teardown(std::move(done), {});
}

void MeetingRecorder::teardown(Done done, Done afterIdle)
{
    if (m_stopping) {
        if (done)
            m_stopWaiters.push_back(std::move(done));
        if (afterIdle)
            m_stopWaiters.push_back(std::move(afterIdle));
        return;
    }
    setStopping(true);
    ++m_attempt;
    const Status remembered = m_status;
    const std::optional<std::int64_t> startingRow = std::exchange(m_startingMeetingID, std::nullopt);

    stopInputs([this, remembered, startingRow, done, afterIdle] {
        Channels channels = std::exchange(m_channels, {});
        setPartial({});
        finishAll(channels, [this, remembered, startingRow, channels, done, afterIdle] {
            const bool recorded = remembered.kind == Status::Kind::recording;
            if (recorded)
                storeDiagnostics(remembered.meetingID, channels);
            std::shared_ptr<MeetingAudioWriter> writer = std::exchange(m_audioWriter, nullptr);
            std::shared_ptr<Database> database = m_services.database ? m_services.database() : nullptr;

            if (recorded && database) {
                const std::int64_t id = remembered.meetingID;
                std::optional<AudioStorage> storage;
                if (writer && m_audioAllowed && m_audioStorage)
                    storage = m_audioStorage();
                const QDateTime endedAt = m_clock.now();
                inBackground(
                    [database, id, endedAt, writer, storage] {
                        try {
                            database->meetings().endMeeting(id, endedAt);
                        } catch (const std::exception& e) {
                            qCWarning(lcApp, "The meeting's end could not be stored: %s", e.what());
                        }
                        if (!writer)
                            return;
                        if (!storage) {
                            writer->finish();
                            QFile::remove(writer->path());
                            return;
                        }
                        const auto sealed = sealAudio(*writer, storage->cipher, id);
                        try {
                            database->meetings().setMeetingAudio(id, sealed ? std::optional(sealed->first) : std::nullopt,
                                                                 sealed ? std::optional(sealed->second) : std::nullopt);
                        } catch (const std::exception& e) {
                            qCWarning(lcApp, "The meeting's audio could not be recorded: %s", e.what());
                        }
                    },
                    [this, id, channels, done] {
                        qCInfo(lcApp, "Meeting recording stopped");
                        setStatus(Status::idle());
                        const bool wasAmbient = m_ambient;
                        setAmbient(false);
                        endTeardown(done);
                        // Lines still in flight land first, and only then
                        // does the model go: a chunk that outlived the
                        // finish limit would load it again.
                        whenAllIdle(channels, {}, [this, id, wasAmbient] {
                            if (!wasAmbient && m_services.unloadWhisper)
                                m_services.unloadWhisper();
                            if (m_onMeetingEnded)
                                m_onMeetingEnded(id, wasAmbient);
                        });
                    });
                return;
            }

            // Never recorded, or storage is gone: no row is closed and nobody
            // is told; a half-started row goes once its lines are in.
            inBackground(
                [writer] {
                    if (!writer)
                        return;
                    writer->finish();
                    QFile::remove(writer->path());
                },
                [this, startingRow, database, channels, done, afterIdle] {
                    setStatus(Status::idle());
                    endTeardown(done);
                    if (!startingRow || !database)
                        return call(afterIdle);
                    const std::int64_t id = *startingRow;
                    const QDateTime endedAt = m_clock.now();
                    whenAllIdle(
                        channels,
                        [database, id, endedAt] {
                            try {
                                if (!database->meetings().deleteMeetingIfEmpty(id))
                                    database->meetings().endMeeting(id, endedAt);
                            } catch (const std::exception& e) {
                                qCWarning(lcApp, "A half-started meeting could not be cleaned up: %s", e.what());
                            }
                        },
                        afterIdle);
                });
        });
    });
}

void MeetingRecorder::endTeardown(Done done)
{
    setStopping(false);
    call(done);
    for (const Done& waiter : std::exchange(m_stopWaiters, {}))
        call(waiter);
}

void MeetingRecorder::storeDiagnostics(std::int64_t meetingID, const Channels& channels)
{
    if (!m_services.settings)
        return;
    QStringList lines;
    for (const auto& channel : channels)
        lines << channel->diagnostics();
    const bool speech = m_services.audio->speechGranted();
    const bool microphone = m_services.audio->microphoneGranted();
    QString summary = m_usesWhisper ? QStringLiteral("Whisper, any language")
                                    : QStringLiteral("System speech, ") + m_language.value_or(QStringLiteral("?"));
    summary += QStringLiteral(", speech ") + (speech ? QStringLiteral("allowed") : QStringLiteral("not allowed"));
    summary += QStringLiteral(", microphone ") + (microphone ? QStringLiteral("allowed") : QStringLiteral("not allowed"));
    lines << summary;
    m_services.settings->setValue(kDiagnosticsKeyPrefix + QString::number(meetingID), lines.join(u'\n'));
}

// ---- pre-roll

void MeetingRecorder::startPreRoll(Done done)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (m_preRoll || (m_status.kind != Status::Kind::idle && m_status.kind != Status::Kind::failed) || !whisperAvailable()
        || !m_services.audio->microphoneGranted()) {
        call(done);
        return;
    }
    const PreRoll rings{std::make_shared<AudioRing>(kYou, kPreRollSeconds, m_clock),
                        std::make_shared<AudioRing>(kOthers, kPreRollSeconds, m_clock)};
    setPreRoll(rings, m_clock.now());
    startInputs(
        rings.you, rings.others, [this, rings] { return m_preRoll && m_preRoll->you == rings.you; },
        [this, done](std::optional<QString> failure) {
            if (!failure) {
                qCInfo(lcApp, "Holding the start of a call in memory");
                return call(done);
            }
            qCWarning(lcApp, "Could not hold the start of a call: %s", qUtf8Printable(*failure));
            stopPreRoll(done);
        },
        done);
}

void MeetingRecorder::stopPreRoll(Done done)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (!m_preRoll) {
        call(done);
        return;
    }
    setPreRoll(std::nullopt, std::nullopt);
    // While a recording starts or runs, the inputs are its own.
    if (m_status.kind == Status::Kind::idle || m_status.kind == Status::Kind::failed)
        stopInputs(std::move(done));
    else
        call(done);
}

// ---- background steps

void MeetingRecorder::inBackground(std::function<void()> work, Done then)
{
    QPointer<MeetingRecorder> self(this);
    auto job = [work = std::move(work), then = std::move(then), self] {
        try {
            work();
        } catch (const std::exception& e) {
            qCWarning(lcApp, "Meeting recorder step failed: %s", e.what());
        }
        runOnMain(self, [then] {
            if (then)
                then();
        });
    };
    if (m_services.background)
        m_services.background(std::move(job));
    else
        runInBackground({}, std::move(job));
}

void MeetingRecorder::finishAll(Channels channels, Done then)
{
    if (channels.empty())
        return call(then);
    // All at once, so a stop waits for the slowest channel, not for the sum.
    inBackground(
        [channels] {
            std::vector<std::thread> others;
            for (std::size_t i = 1; i < channels.size(); ++i)
                others.emplace_back([channel = channels[i]] { channel->finish(kFinishTimeout); });
            channels.front()->finish(kFinishTimeout);
            for (std::thread& thread : others)
                thread.join();
        },
        std::move(then));
}

void MeetingRecorder::whenAllIdle(Channels channels, std::function<void()> work, Done then)
{
    inBackground(
        [channels, work] {
            for (const auto& channel : channels)
                channel->whenIdle();
            if (work)
                work();
        },
        std::move(then));
}

TranscriptionChannel::SegmentCallback MeetingRecorder::segmentCallback()
{
    QPointer<MeetingRecorder> self(this);
    return [this, self](const QString& text) {
        runOnMain(self, [this, text] {
            ++m_segmentsStored;
            emit segmentsStoredChanged();
            if (m_lastText != text) {
                m_lastText = text;
                emit lastTextChanged();
            }
        });
    };
}

TranscriptionChannel::PartialCallback MeetingRecorder::partialCallback(const QString& channelName)
{
    QPointer<MeetingRecorder> self(this);
    return [this, self, channelName](const std::optional<QString>& text) {
        runOnMain(self, [this, channelName, text] {
            QMap<QString, QString> partial = m_partial;
            if (text)
                partial.insert(channelName, *text);
            else
                partial.remove(channelName);
            setPartial(partial);
        });
    };
}

// ---- observable fields

void MeetingRecorder::setStatus(const Status& status)
{
    const bool changed = !(status == m_status);
    m_status = status;
    if (m_services.setRecordingBusy) {
        const bool active = status.kind == Status::Kind::starting || status.kind == Status::Kind::recording;
        m_services.setRecordingBusy(active && !m_ambient);
    }
    if (changed)
        emit statusChanged();
}

void MeetingRecorder::setLanguage(const QString& language)
{
    if (m_language == language)
        return;
    m_language = language;
    emit languageChanged();
}

void MeetingRecorder::setPartial(const QMap<QString, QString>& partial)
{
    if (m_partial == partial)
        return;
    m_partial = partial;
    emit partialChanged();
}

void MeetingRecorder::setAudioAllowed(bool allowed)
{
    if (m_audioAllowed == allowed)
        return;
    m_audioAllowed = allowed;
    emit audioAllowedChanged();
}

void MeetingRecorder::setAmbient(bool ambient)
{
    if (m_ambient == ambient)
        return;
    m_ambient = ambient;
    emit ambientChanged();
}

void MeetingRecorder::setStopping(bool stopping)
{
    if (m_stopping == stopping)
        return;
    m_stopping = stopping;
    emit stoppingChanged();
}

void MeetingRecorder::setUsesWhisper(bool usesWhisper)
{
    if (m_usesWhisper == usesWhisper)
        return;
    m_usesWhisper = usesWhisper;
    emit usesWhisperChanged();
}

void MeetingRecorder::setPreRoll(std::optional<PreRoll> preRoll, std::optional<QDateTime> since)
{
    const bool changed = m_preRoll.has_value() != preRoll.has_value() || m_preRollSince != since;
    m_preRoll = std::move(preRoll);
    m_preRollSince = std::move(since);
    if (changed)
        emit preRollChanged();
}

} // namespace tavrik
