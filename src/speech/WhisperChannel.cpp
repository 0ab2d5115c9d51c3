#include "speech/WhisperChannel.h"

#include "common/AudioLevel.h"
#include "common/Clock.h"
#include "common/Log.h"
#include "database/Database.h"
#include "database/MeetingStore.h"
#include "database/Records.h"
#include "meetings/audio/MeetingAudioWriter.h"
#include "meetings/recorder/Channel.h"
#include "speech/WhisperEngine.h"
#include "speech/WhisperHelpers.h"

#include <QStringList>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace tavrik {

namespace {

constexpr std::size_t kLiveLimit = 12 * WhisperChannel::kSampleRate;
constexpr std::size_t kImportLimit = 24 * WhisperChannel::kSampleRate;
constexpr std::size_t kPreviewHeadroom = 40'000; // 2.5 s before a pause may cut
constexpr std::size_t kPauseWindow = 7'200; // 0.45 s
constexpr std::size_t kPauseKeep = 3'600; // 0.225 s opens the next chunk
constexpr std::size_t kQuietFlush = 96'000; // 6 s without a loud buffer
constexpr std::size_t kPreviewMinimum = 12'800; // 0.8 s
constexpr std::size_t kSilentChunk = 8'000; // 0.5 s
constexpr std::size_t kDetectionWindow = 480'000; // 30 s
constexpr std::size_t kDetectionMinimum = 96'000; // 6 s
constexpr double kRecheckSeconds = 60;
constexpr auto kPreviewInterval = std::chrono::milliseconds(1'500);
constexpr auto kFinishPoll = std::chrono::milliseconds(150);

std::atomic<bool> g_livePreview{false};

// Chunks block on the engine's one queue for seconds; a pool of their own
// keeps them from starving the process pool, where the recorder's finish and
// the importer wait for them.
QThreadPool& workerPool()
{
    static QThreadPool* const pool = [] {
        auto* p = new QThreadPool; // lives until exit, like the engine
        p->setMaxThreadCount(4);
        return p;
    }();
    return *pool;
}

void runOnPool(std::function<void()> work, bool urgent)
{
    workerPool().start(std::move(work), urgent ? 1 : 0);
}

} // namespace

bool whisperLivePreview()
{
    return g_livePreview.load();
}

void setWhisperLivePreview(bool wanted)
{
    g_livePreview.store(wanted);
}

std::shared_ptr<WhisperChannel> WhisperChannel::make(Options options)
{
    return std::shared_ptr<WhisperChannel>(new WhisperChannel(std::move(options)));
}

WhisperChannel::WhisperChannel(Options options)
    : m_name(std::move(options.name))
    , m_meetingID(options.meetingID)
    , m_database(std::move(options.database))
    , m_diarize(options.diarize)
    , m_live(options.live)
    , m_origin(options.start ? *options.start : (options.clock ? *options.clock : Clock::system()).now())
    // The shared engine lives until exit, so it is held without owning it.
    , m_engine(options.engine ? std::move(options.engine)
                              : std::shared_ptr<SpeechEngine>(std::shared_ptr<void>(), &WhisperEngine::shared()))
    , m_clock(options.clock ? *options.clock : Clock::system())
    , m_runner(options.runner ? std::move(options.runner) : Runner(runOnPool))
    , m_spokenLanguage(options.spokenLanguage ? std::move(options.spokenLanguage)
                                              : std::function<std::optional<QString>()>([] { return whisperSpokenLanguage().value(); }))
    , m_livePreview(options.livePreview ? std::move(options.livePreview) : std::function<bool()>(whisperLivePreview))
    , m_preferredLanguage(options.preferredLanguage ? std::move(options.preferredLanguage)
                                                    : std::function<QString()>([] { return preferredLanguageCode(); }))
    , m_audio(options.accumulatorSeconds)
    , m_separation(options.diarize && options.makeSeparation ? options.makeSeparation(options.meetingID, m_database) : nullptr)
{
}

WhisperChannel::~WhisperChannel() = default;

QDateTime WhisperChannel::dateAt(std::int64_t sample) const
{
    return m_origin.addMSecs(std::llround(double(sample) * 1000.0 / kSampleRate));
}

void WhisperChannel::append(const PcmBuffer& buffer)
{
    if (m_tee)
        m_tee->append(buffer, sourceIndex());
    const bool loud = hasSound(buffer);

    std::lock_guard feed(m_feed);
    {
        std::lock_guard lock(m_lock);
        ++m_buffersReceived;
        if (loud)
            ++m_loudBuffers;
        if (m_finished)
            return;
    }

    const std::size_t before = m_audio.count();
    m_audio.append(buffer);
    const std::size_t n = m_audio.count();
    const std::size_t added = std::max<std::size_t>(n - before, 1);
    const float level = n == 0 ? 0 : m_audio.level(n - std::min(added, n), added);

    bool heard = false;
    {
        std::lock_guard lock(m_lock);
        m_speechLevel = std::max(m_speechLevel, level);
        if (loud)
            m_heardSpeech = true;
        heard = m_heardSpeech;
    }
    decide(n, heard);
}

void WhisperChannel::decide(std::size_t n, bool heard)
{
    const std::size_t limit = m_live ? kLiveLimit : kImportLimit;
    if (n >= limit) {
        const std::vector<float> head = m_audio.copy(0, limit);
        sendChunk(m_live ? quietCut(head, 8, 12) : quietCut(head, 16, 24));
        return;
    }
    if (!m_live)
        return;
    if (heard) {
        if (n < kPreviewHeadroom) {
            maybePreview(n, heard);
            return;
        }
        float level = 0;
        {
            std::lock_guard lock(m_lock);
            level = m_speechLevel;
        }
        const float threshold = std::max(0.2f * level, 0.0016f);
        if (m_audio.level(n - kPauseWindow, kPauseWindow) < threshold)
            sendChunk(n - kPauseKeep);
        else
            maybePreview(n, heard);
        return;
    }
    // A stretch without a loud buffer is flushed after 6 s.
    if (n >= kQuietFlush)
        sendChunk(n);
}

std::size_t WhisperChannel::quietCut(const std::vector<float>& samples, double a, double b)
{
    constexpr std::size_t kWindow = 3'200; // 0.2 s
    constexpr std::size_t kStep = 1'600;
    const auto lo = std::size_t(a * kSampleRate);
    const auto hi = std::size_t(b * kSampleRate);
    const std::size_t count = samples.size();
    const std::size_t limit = count > kWindow ? std::min(count - kWindow, hi) : 0;
    if (limit <= lo)
        return std::min(count, hi);
    std::size_t best = lo;
    double bestSum = -1;
    for (std::size_t start = lo; start <= limit; start += kStep) {
        double sum = 0;
        for (std::size_t i = start; i < start + kWindow && i < count; ++i)
            sum += double(samples[i]) * samples[i];
        if (bestSum < 0 || sum < bestSum) {
            bestSum = sum;
            best = start;
        }
    }
    return best + kStep;
}

void WhisperChannel::sendChunk(std::size_t count)
{
    std::vector<float> chunk = m_audio.take(count);
    // Counted when cut, not when the engine gets to it: a stop that stops
    // waiting for the engine still reports every chunk it was handed.
    const float loudest = peakLevel(chunk);
    const bool silent = chunk.size() < kSilentChunk || loudest < 0.01f;
    std::int64_t start = 0;
    int generation = 0;
    {
        std::lock_guard lock(m_lock);
        ++m_chunks;
        if (silent)
            ++m_silentChunks;
        start = m_samplesSent;
        m_samplesSent += std::int64_t(chunk.size());
        ++m_inFlight;
        generation = ++m_generation;
        m_speechLevel = 0;
        m_heardSpeech = false;
    }
    // The task keeps the channel alive: what finish() stopped waiting for
    // still lands.
    m_runner(
        [self = shared_from_this(), chunk = std::move(chunk), start, generation, silent, loudest] {
            try {
                if (!silent)
                    self->transcribeChunk(chunk, start, loudest);
            } catch (const std::exception& e) {
                qCWarning(lcApp, "A transcript chunk failed: %s", e.what());
            }
            {
                std::lock_guard order(self->m_partialOrder);
                bool clear = false;
                {
                    std::lock_guard lock(self->m_lock);
                    // The chunk's lines replace the preview of its words; a
                    // newer preview stays.
                    if (self->m_previewShown && self->m_generation == generation) {
                        self->m_previewShown = false;
                        clear = true;
                    }
                }
                if (clear && self->m_onPartial)
                    self->m_onPartial(std::nullopt);
            }
            std::lock_guard lock(self->m_lock);
            --self->m_inFlight;
            self->m_idle.notify_all();
        },
        m_live);
}

void WhisperChannel::transcribeChunk(const std::vector<float>& chunk, std::int64_t startSample, float peak)
{
    const std::optional<QString> language = m_live ? chunkLanguage(chunk) : std::nullopt;
    // Most chunks are loud enough as they are: only a quiet one is copied to
    // be raised.
    const bool quiet = quietAudioGain(peak) != 1.0f;
    const std::vector<float> boosted = quiet ? boostQuietAudio(chunk) : std::vector<float>();
    const std::optional<SpeechEngine::Result> result = m_engine->transcribe(quiet ? boosted : chunk, m_live, language);
    if (!result)
        return;

    std::vector<SpeechEngine::Segment> kept;
    for (const SpeechEngine::Segment& segment : result->segments) {
        if (!isWhisperNoise(segment.text, segment.noSpeech))
            kept.push_back(segment);
    }
    if (kept.empty())
        return;
    {
        std::lock_guard lock(m_lock);
        ++m_languages[result->language];
        m_lines += std::int64_t(kept.size());
    }

    QStringList texts;
    QList<TranscriptSegment> lines;
    for (const SpeechEngine::Segment& segment : kept) {
        QString speaker = m_name;
        if (m_diarize && m_separation) {
            std::lock_guard lock(m_lock);
            speaker = QStringLiteral("others-") + QString::number(speakerIndex(chunk, segment));
        }
        const double end = std::max(segment.end, segment.start + 0.5);
        lines.append({std::nullopt, m_meetingID, dateAt(startSample).addMSecs(std::llround(segment.start * 1000)),
                      dateAt(startSample).addMSecs(std::llround(end * 1000)), speaker, segment.text});
        texts << segment.text;
    }
    store(lines);
    if (m_onSegment)
        m_onSegment(texts.join(u' '));
}

int WhisperChannel::speakerIndex(const std::vector<float>& chunk, const SpeechEngine::Segment& segment)
{
    // One segment as one utterance: the separation embeds it when it is long
    // enough and otherwise gives it to the last voice heard.
    const std::vector<SpeechRecognizer::Segment> words{{segment.start, segment.end - segment.start, segment.text}};
    std::vector<SpeakerSeparation::Line> lines;
    try {
        lines = m_separation->divide(words, chunk);
    } catch (const std::exception& e) {
        qCWarning(lcApp, "Speakers could not be told apart: %s", e.what());
    }
    if (!lines.empty() && lines.front().speaker >= 1)
        m_lastVoice = lines.front().speaker;
    else if (m_lastVoice == 0)
        m_lastVoice = 1;
    return m_lastVoice;
}

void WhisperChannel::store(const QList<TranscriptSegment>& lines)
{
    storeTranscriptLines(m_database.get(), lines);
}

std::optional<QString> WhisperChannel::currentLanguage()
{
    if (std::optional<QString> spoken = m_spokenLanguage())
        return spoken;
    {
        std::lock_guard lock(m_lock);
        if (m_detected)
            return m_detected;
        if (m_lastGuess)
            return m_lastGuess;
    }
    return m_preferredLanguage();
}

std::optional<QString> WhisperChannel::chunkLanguage(const std::vector<float>& chunk)
{
    if (std::optional<QString> spoken = m_spokenLanguage())
        return spoken;

    std::optional<std::vector<float>> window;
    {
        std::lock_guard lock(m_lock);
        m_recentSpeech.insert(m_recentSpeech.end(), chunk.begin(), chunk.end());
        if (m_recentSpeech.size() > kDetectionWindow)
            m_recentSpeech.erase(m_recentSpeech.begin(), m_recentSpeech.end() - std::ptrdiff_t(kDetectionWindow));
        m_speechSinceCheck += double(chunk.size()) / kSampleRate;
        if ((!m_detected || m_speechSinceCheck >= kRecheckSeconds) && m_recentSpeech.size() >= kDetectionMinimum)
            window = m_recentSpeech;
    }
    if (window) {
        // A failed detection changes nothing, so the next chunk tries again.
        if (const auto detection = m_engine->detectLanguage(boostQuietAudio(std::move(*window)))) {
            std::lock_guard lock(m_lock);
            m_speechSinceCheck = 0;
            if (detection->probability >= 0.85f) {
                m_detected = detection->language;
            } else if (detection->probability >= 0.5f) {
                // Two agreeing guesses confirm.
                if (detection->language == m_lastGuess)
                    m_detected = detection->language;
                else if (!m_detected)
                    m_lastGuess = detection->language;
            }
        }
    }
    return currentLanguage();
}

void WhisperChannel::maybePreview(std::size_t n, bool heard)
{
    if (!m_live || !heard || n < kPreviewMinimum || !m_livePreview())
        return;
    int generation = 0;
    {
        std::lock_guard lock(m_lock);
        const Clock::MonotonicTime now = m_clock.monotonicNow();
        if (m_previewing || m_inFlight > 0 || (m_lastPreview && now - *m_lastPreview < kPreviewInterval))
            return;
        m_previewing = true;
        m_lastPreview = now;
        generation = m_generation;
    }
    std::vector<float> samples = boostQuietAudio(m_audio.copy(0, n));
    const std::optional<QString> language = currentLanguage();
    m_runner(
        [self = shared_from_this(), samples = std::move(samples), language, generation] {
            QStringList texts;
            try {
                if (const auto result = self->m_engine->transcribe(samples, true, language)) {
                    for (const SpeechEngine::Segment& segment : result->segments) {
                        if (!isWhisperNoise(segment.text, segment.noSpeech))
                            texts << segment.text;
                    }
                }
            } catch (const std::exception& e) {
                qCWarning(lcApp, "A transcript preview failed: %s", e.what());
            }
            const QString text = texts.join(u' ');
            {
                std::lock_guard order(self->m_partialOrder);
                bool show = false;
                {
                    std::lock_guard lock(self->m_lock);
                    // A chunk cut meanwhile holds these words now.
                    if (self->m_generation == generation && !text.isEmpty()) {
                        self->m_previewShown = true;
                        show = true;
                    }
                }
                if (show && self->m_onPartial)
                    self->m_onPartial(text);
            }
            std::lock_guard lock(self->m_lock);
            self->m_previewing = false;
            self->m_idle.notify_all();
        },
        true);
}

void WhisperChannel::finish(std::chrono::milliseconds timeout)
{
    {
        std::lock_guard feed(m_feed);
        bool wasFinished = false;
        {
            std::lock_guard lock(m_lock);
            wasFinished = m_finished;
            m_finished = true;
        }
        if (!wasFinished && m_audio.count() > 0)
            sendChunk(m_audio.count());
    }
    if (timeout.count() <= 0)
        return;

    // The deadline is on the injected clock; its timer only raises a flag
    // and wakes the wait, never taking the channel's lock.
    auto passed = std::make_shared<std::atomic<bool>>(false);
    const Clock::MonotonicTime deadline = m_clock.monotonicNow() + timeout;
    std::weak_ptr<WhisperChannel> weak = weak_from_this();
    TimerHandle timer = m_clock.schedule(timeout, [passed, weak] {
        passed->store(true);
        if (const auto self = weak.lock())
            self->m_idle.notify_all();
    });
    std::unique_lock lock(m_lock);
    while (m_inFlight > 0 && !*passed && m_clock.monotonicNow() < deadline)
        m_idle.wait_for(lock, kFinishPoll);
    // Chunks still in flight finish on their own and still store their lines.
}

void WhisperChannel::whenIdle()
{
    std::unique_lock lock(m_lock);
    m_idle.wait(lock, [this] { return m_inFlight == 0 && !m_previewing; });
}

int WhisperChannel::inFlight() const
{
    std::lock_guard lock(m_lock);
    return m_inFlight;
}

QString WhisperChannel::diagnostics() const
{
    std::lock_guard lock(m_lock);
    std::vector<std::pair<QString, int>> languages(m_languages.keyValueBegin(), m_languages.keyValueEnd());
    std::stable_sort(languages.begin(), languages.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    QStringList names;
    for (const auto& [language, count] : languages)
        names << language;
    QString line = sourceLabel() + QStringLiteral(": ") + QString::number(m_buffersReceived) + QStringLiteral(" buffers, ")
        + QString::number(m_loudBuffers) + QStringLiteral(" with sound, ") + QString::number(m_chunks) + QStringLiteral(" chunks (")
        + QString::number(m_silentChunks) + QStringLiteral(" silent), ") + QString::number(m_lines) + QStringLiteral(" lines");
    if (!names.isEmpty())
        line += QStringLiteral(", language ") + names.join(QStringLiteral(", "));
    return line;
}

MeetingRecorder::WhisperChannelFactory whisperChannelFactory(WhisperChannel::Options base)
{
    return [base](const MeetingRecorder::WhisperChannelRequest& request) -> std::shared_ptr<TranscriptionChannel> {
        WhisperChannel::Options options = base;
        options.name = request.name;
        options.meetingID = request.meetingID;
        options.database = request.database;
        options.diarize = request.diarize;
        options.live = true;
        options.start = request.start;
        return WhisperChannel::make(std::move(options));
    };
}

ImportChannelFactory whisperImportChannelFactory(WhisperChannel::Options base)
{
    return [base](const ImportChannelRequest& request) {
        WhisperChannel::Options options = base;
        options.name = QStringLiteral("others");
        options.meetingID = request.meetingID;
        options.database = request.database;
        options.diarize = request.diarize;
        options.live = false;
        options.start = request.bufferStart;
        options.accumulatorSeconds = request.accumulatorSeconds;
        auto channel = WhisperChannel::make(std::move(options));
        // Held weakly: the import owns the channel through the other field.
        return ImportChannel{channel, [weak = std::weak_ptr<WhisperChannel>(channel)] {
                                 const auto held = weak.lock();
                                 return held ? held->inFlight() : 0;
                             }};
    };
}

} // namespace tavrik
